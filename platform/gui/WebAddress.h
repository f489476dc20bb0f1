#pragma once
// Opening a web address with the desktop's browser.

#include <functional>
#include <string>

// Asks the desktop to open a web address; returns without waiting.
void OpenWebAddress(const std::string& url);
// Tests observe the addresses through this hook instead of a browser.
void SetWebAddressObserver(std::function<void(const std::string&)> observer);
