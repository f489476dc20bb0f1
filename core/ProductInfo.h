#pragma once
// The product's name, version and maker, and when this program was built.

namespace Product {
constexpr const char* Title = "Relvanta Utility";
constexpr const char* Version = "1.1.3.1";
// The maker's web site: a reserved domain until the deployment has its own.
constexpr const char* WebDomain = "www.relvanta.example";
constexpr const char* WebAddress = "https://www.relvanta.example/";
constexpr const char* MakerLine = "Relvanta Systems, door-lock controllers";
// When the program was built, for example "Oct 29 2014" and "10:37:56".
extern const char* const BuildDate;
extern const char* const BuildTime;
}  // namespace Product
