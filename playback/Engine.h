// The program's binding to the engine library: Tessiva.dll is linked by name
// through its import library, and every engine call goes through the
// functions and records declared here.
#pragma once
#include "tessiva/Tessiva.h"
