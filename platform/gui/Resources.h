#pragma once
// The program's pictures: bitmaps and icons by resource number, drawn by the
// program itself.  Resource 143 is the about box picture; 139 is the window
// icon.  Unknown numbers load nothing.

#include <memory>

class QImage;

class Bitmap {
public:
    // Nothing when the resource does not exist.
    static std::unique_ptr<Bitmap> Load(int resourceId);
    ~Bitmap();
    int Width() const;
    int Height() const;
    const QImage& Image() const { return *image_; }

private:
    explicit Bitmap(std::unique_ptr<QImage> image);
    std::unique_ptr<QImage> image_;
};
