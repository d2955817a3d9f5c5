// Owners of GDI objects and device contexts: each frees what it holds when it
// goes, is move-only, and hands its handle over with release().
#pragma once
#include <windows.h>

#include <utility>

// A pen, brush, font, bitmap or region made by the caller.
template <typename T>
class GdiObject
{
public:
    GdiObject() : object_(nullptr) {}
    explicit GdiObject(T object) : object_(object) {}
    ~GdiObject() { reset(); }
    GdiObject(GdiObject&& other) noexcept : object_(other.release()) {}
    GdiObject& operator=(GdiObject&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    T get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    T release() { return std::exchange(object_, nullptr); }
    void reset(T object = nullptr)
    {
        if (object_) DeleteObject(object_);
        object_ = object;
    }

private:
    T object_;
};

// Selects an object into a DC for its lifetime and puts the old one back.
class Selection
{
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~Selection()
    {
        if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    bool ok() const { return old_ && old_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// BeginPaint / EndPaint.
class PaintScope
{
public:
    explicit PaintScope(HWND window) : window_(window), paint_{}, dc_(BeginPaint(window, &paint_)) {}
    ~PaintScope() { EndPaint(window_, &paint_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const { return dc_; }
    const RECT& rect() const { return paint_.rcPaint; }

private:
    HWND window_;
    PAINTSTRUCT paint_;
    HDC dc_;
};

// GetDC / ReleaseDC (a null window is the screen).
class ClientDC
{
public:
    explicit ClientDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ClientDC()
    {
        if (dc_) ReleaseDC(window_, dc_);
    }
    ClientDC(const ClientDC&) = delete;
    ClientDC& operator=(const ClientDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// SaveDC / RestoreDC.
class SavedDC
{
public:
    explicit SavedDC(HDC dc) : dc_(dc), state_(SaveDC(dc)) {}
    ~SavedDC()
    {
        if (state_) RestoreDC(dc_, state_);
    }
    SavedDC(const SavedDC&) = delete;
    SavedDC& operator=(const SavedDC&) = delete;

private:
    HDC dc_;
    int state_;
};

// An off-screen memory DC with a bitmap compatible with a reference DC,
// rebuilt only when the size changes. The DC's first bitmap is put back
// before the bitmap is deleted.
class Canvas
{
public:
    Canvas() : dc_(nullptr), bitmap_(nullptr), firstBitmap_(nullptr), width_(0), height_(0) {}
    ~Canvas() { Free(); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // True when the canvas has the size (made anew only when it differs);
    // false, with nothing held, when the DC or bitmap cannot be made.
    bool Ensure(HDC reference, int width, int height)
    {
        if (dc_ && width == width_ && height == height_) return true;
        Free();
        if (width <= 0 || height <= 0) return false;
        dc_ = CreateCompatibleDC(reference);
        if (!dc_) return false;
        bitmap_ = CreateCompatibleBitmap(reference, width, height);
        if (!bitmap_) {
            Free();
            return false;
        }
        firstBitmap_ = SelectObject(dc_, bitmap_);
        width_ = width;
        height_ = height;
        return true;
    }
    void Free()
    {
        if (dc_ && firstBitmap_) SelectObject(dc_, firstBitmap_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
        dc_ = nullptr;
        bitmap_ = nullptr;
        firstBitmap_ = nullptr;
        width_ = height_ = 0;
    }
    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ firstBitmap_;
    int width_;
    int height_;
};
