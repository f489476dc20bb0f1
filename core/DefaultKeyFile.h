#pragma once
// The file in which the deployment supplies the default device key:
// OVDsDefault.Key in the working directory, holding 64 hexadecimal digits
// (white space around them is allowed, a final line feed included).  The
// file holds a secret, so it must be a regular file that neither group nor
// others may read or write (mode 0600 or stricter); any other file is
// refused.  It is read afresh each time the key is needed, so a deployment
// can change it while the program runs.

#include <optional>
#include <string>
#include <string_view>

class DefaultKeyFile {
public:
    static constexpr const char* FileName = "OVDsDefault.Key";
    // A key file is far smaller; anything longer is not a key file.
    static constexpr std::size_t MaxFileSize = 4096;

    enum class Fault {
        None,
        Missing,     // no such file
        Unreadable,  // cannot be opened or read
        NotRegular,  // a folder, a device, a pipe ...
        TooOpen,     // group or others may read or write it
        Malformed,   // not 64 hexadecimal digits
    };

    // Reads and checks the file; on Fault::None key holds the 64 digits in
    // lower case, otherwise key is left alone.
    static Fault Read(std::string& key, const std::string& path = FileName);

    // The key in a file's text: the 64 digits in lower case, or nothing when
    // the text, less its surrounding white space, is not 64 hexadecimal
    // digits.
    static std::optional<std::string> Parse(std::string_view text);
};
