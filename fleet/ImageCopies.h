#pragma once
// Private copies of the firmware image, one per device load: the monitor's
// HEX reader holds its input file under an exclusive lock for the whole
// load, so loads that run side by side each read a copy of their own.  The
// copies live in a fresh folder (mode 0700) under the system's temporary
// folder and go with this object.

#include <cstddef>
#include <string>

class ImageCopies {
public:
    // Reads the image; Ok() tells whether it could be read and the folder
    // made.
    explicit ImageCopies(const std::string& imagePath);
    ~ImageCopies();
    ImageCopies(const ImageCopies&) = delete;
    ImageCopies& operator=(const ImageCopies&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    // Writes copy n (once) and returns its path; "" when it cannot be written.
    std::string CopyFor(std::size_t n);

private:
    std::string bytes_;
    std::string folder_;
    bool ok_ = false;
    std::string error_;
};
