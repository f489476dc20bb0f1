/*
 * Reads the image into memory once, makes a private folder for it and writes numbered copies of
 * those bytes when asked. The destructor removes the folder along with every copy in it.
 */
#include "fleet/ImageCopies.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

ImageCopies::ImageCopies(const std::string& imagePath)
{
    std::ifstream in(imagePath, std::ios::binary);
    if (!in) {
        error_ = "cannot read " + imagePath;
        return;
    }
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::error_code failed;
    const fs::path base = fs::temp_directory_path(failed);
    std::random_device random;
    // create_directory fails on a name that already exists, so a clash draws a new random name, up
    // to 16 tries in all.
    for (int attempt = 0; attempt < 16 && !ok_; ++attempt) {
        const fs::path folder = base / ("relvanta-fleet-" + std::to_string(random()));
        if (fs::create_directory(folder, failed)) {
            fs::permissions(folder, fs::perms::owner_all, failed);
            folder_ = folder.string();
            ok_ = true;
        }
    }
    if (!ok_)
        error_ = "cannot make a folder for the image's copies under " + base.string();
}

ImageCopies::~ImageCopies()
{
    std::error_code ignored;
    if (!folder_.empty())
        fs::remove_all(folder_, ignored);
}

std::string ImageCopies::CopyFor(std::size_t n)
{
    const std::string path = folder_ + "/image-" + std::to_string(n) + ".Hex";
    // A copy already written is reused as it stands, so asking twice for the same n writes only
    // once.
    if (fs::exists(path))
        return path;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    out.close();
    return out ? path : "";
}
