#pragma once
// The product's name, version and maker, and when this program was built.

namespace Product {
constexpr const char* Title = "Relvanta Utility";
constexpr const char* Version = "1.1.3.1";
// The maker's web site: a reserved domain until the deployment has its own.
constexpr const char* WebDomain = "www.relvanta.example";
constexpr const char* WebAddress = "https://www.relvanta.example/";
constexpr const char* MakerLine = "Relvanta Systems, door-lock controllers";
constexpr const char* BuildDate = __DATE__;  // for example "Oct 29 2014"
constexpr const char* BuildTime = __TIME__;  // for example "10:37:56"
}  // namespace Product
