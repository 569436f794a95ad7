// Everything the packager prints is UTF-8: paths and messages come from UTF-8 manifests, package
// texts are converted from Windows-1252 before they are printed. A Windows console shows its own
// code page (an OEM one, 437 or 850) unless told otherwise, so for as long as the packager runs
// its console shows UTF-8; the console's own code page comes back at the end, since the console
// belongs to the shell that started the packager. Elsewhere the terminal is taken to be UTF-8.
#pragma once

namespace tarnwick::pack {

class TUtf8Console {
public:
    TUtf8Console();
    ~TUtf8Console();
    TUtf8Console(const TUtf8Console&) = delete;
    TUtf8Console& operator=(const TUtf8Console&) = delete;

private:
    unsigned previous_ = 0; // the console's output code page before; 0: not changed
};

} // namespace tarnwick::pack
