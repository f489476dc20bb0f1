#include "core/ProductInfo.h"

// One translation unit holds the build time, so every window shows the same.
const char* const Product::BuildDate = __DATE__;
const char* const Product::BuildTime = __TIME__;
