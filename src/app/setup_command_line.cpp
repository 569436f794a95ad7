/*
 * Parses setup's argument string into a TSetupCommandLine; the global SetupArguments holds the
 * program's own parsed line. argumentsOf strips the program name from a whole command line, and
 * parseSetupCommandLine walks the rest. It records the first argument and lets /D= take the
 * remainder of the line. Every other argument becomes a flag or a value, or goes to unknown, or to
 * invalid when its value is unusable. problems merges those two lists for unattended mode, and
 * quoteArgument wraps a value in quotes so the parser reads it back.
 */
#include "app/setup_command_line.h"

#include "core/ascii_text.h"

#include <cctype>

namespace tarnwick {

// Default-constructed, with every flag off and every list empty, until the program entry assigns
// the parsed line.
TSetupCommandLine SetupArguments;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A destination must name its drive or share: a relative path would depend on the folder the
// deployment tool happened to start setup in.
bool isAbsoluteWindowsPath(std::string_view path) {
    // A drive path needs a letter, a colon and a backslash: "C:\x" passes, while "C:x" and "C:"
    // fail.
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\')
        return true;
    // A share path needs two backslashes, a server name, a backslash and a share name:
    // "\\srv\share" passes, while "\\\share", "\\srv", "\\srv\" and "\\srv\\x" fail.
    if (path.size() < 5 || path.substr(0, 2) != "\\\\") return false;
    const std::size_t server = path.find('\\', 2);
    return server != std::string_view::npos && server > 2 && server + 1 < path.size() && path[server + 1] != '\\';
}

// "a","b" from "12,34"; nothing unless both are plain decimal numbers.
bool parseHandlePair(std::string_view text, std::uint64_t& first, std::uint64_t& second) {
    // Only the first comma splits, so "1,2,3" fails because its second part still holds a comma.
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    const auto number = [](std::string_view digits, std::uint64_t& out) {
        if (digits.empty() || digits.size() > 19) return false; // 19 digits always fit 64 bits
        out = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return false;
            out = out * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return true;
    };
    return number(text.substr(0, comma), first) && number(text.substr(comma + 1), second);
}

} // namespace

// After a quoted program name the scan resumes behind the closing quote and skips any text glued
// to it up to the first blank, then the blanks. "\"C:\a b\setup.exe\" /S" gives "/S", and an
// unclosed quote leaves nothing.
std::string_view argumentsOf(std::string_view line) {
    std::size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        i = close == std::string_view::npos ? line.size() : close + 1;
    }
    while (i < line.size() && !isBlank(line[i])) ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
    return line.substr(i);
}

// Invalid entries come first, then one line for each unknown argument, as written.
std::vector<std::string> TSetupCommandLine::problems() const {
    std::vector<std::string> out = invalid;
    for (const std::string& argument : unknown) out.push_back("unknown argument: " + argument);
    return out;
}

TSetupCommandLine parseSetupCommandLine(std::string_view line) {
    TSetupCommandLine result;
    // first stays true only until one argument has been read, so firstArgument and "-uninstall"
    // refer to the very first argument alone.
    bool first = true;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        // /D= takes everything behind it, as written; only quotes around the whole path go.
        const std::string_view rest = line.substr(i);
        // A quote opening the whole switch is matched ignoring case like the bare form, and its
        // four characters are skipped.
        const bool quotedD = asciiStartsWithIgnoringCase(rest, "\"/D=");
        if (asciiStartsWithIgnoringCase(rest, "/D=") || quotedD) {
            std::string_view path = rest.substr(quotedD ? 4 : 3);
            while (!path.empty() && isBlank(path.back())) path.remove_suffix(1);
            // From "\"/D=C:\x y\"" the path is at first C:\x y" with no leading quote, so the else
            // branch removes the lone closing quote and leaves C:\x y.
            if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
                path = path.substr(1, path.size() - 2);
            else if (quotedD && !path.empty() && path.back() == '"')
                path.remove_suffix(1);
            // A /D= first argument is recorded rebuilt as /D= plus the unquoted path.
            if (first) result.firstArgument = std::string("/D=") + std::string(path);
            if (!isAbsoluteWindowsPath(path))
                result.invalid.push_back("/D= needs a full path with a drive or share, got \"" + std::string(path) +
                                         "\"");
            else
                result.destination = std::string(path);
            // Any text after /D= has become part of the path, so parsing ends here.
            break;
        }
        // One argument: blanks inside quotes belong to it; the quotes themselves go.
        std::string raw, text;
        bool quoted = false;
        // A quote only toggles quoted and is not copied to text: /LOG="C:\a b.txt" yields the text
        // /LOG=C:\a b.txt, while raw keeps the quotes for the unknown list.
        for (; i < line.size() && (quoted || !isBlank(line[i])); ++i) {
            raw += line[i];
            if (line[i] == '"')
                quoted = !quoted;
            else
                text += line[i];
        }
        const bool wasFirst = first;
        first = false;
        if (wasFirst) {
            result.firstArgument = text;
            // An exact "-uninstall" is accepted only here. Later it lacks the leading slash and
            // lands in unknown.
            if (text == "-uninstall") continue;
        }
        // Two quotes alone give empty text, which is unknown like any argument not starting with a
        // slash.
        if (text.empty() || text[0] != '/') {
            result.unknown.push_back(raw);
            continue;
        }
        const std::size_t equals = text.find('=');
        // Upper-casing makes /s, /Log= and /LOG= match alike. Only the first '=' splits, so
        // "/LOG=a=b" has the value "a=b".
        const std::string name = asciiUpperCase(
            std::string_view(text).substr(1, equals == std::string::npos ? std::string::npos : equals - 1));
        const bool hasValue = equals != std::string::npos;
        const std::string value = hasValue ? text.substr(equals + 1) : std::string();
        // Flags must carry no '=': "/S=1" matches no branch and falls to unknown.
        if (name == "S" && !hasValue) {
            result.silent = true;
        } else if (name == "DESKTOP" && !hasValue) {
            result.desktopShortcut = true;
        } else if (name == "ALLOWDOWNGRADE" && !hasValue) {
            result.allowDowngrade = true;
        } else if (name == "CLOSEAPPLICATIONS" && !hasValue) {
            result.closeApplications = true;
        } else if (name == "LOG" && hasValue) {
            if (value.empty())
                result.invalid.push_back("/LOG= needs a path");
            else
                result.logPath = value;
        } else if (name == "UNINSTALLER" && hasValue && !value.empty()) {
            result.originalUninstaller = value;
        } else if (name == "HANDLES" && hasValue) {
            if (!parseHandlePair(value, result.resultPipe, result.originalProcess))
                result.invalid.push_back("/HANDLES= needs two numbers, got \"" + value + "\"");
        } else {
            result.unknown.push_back(raw);
        }
    }
    return result;
}

std::string quoteArgument(std::string_view argument) {
    // Built in place: GCC 12 at -O3 warns falsely (-Wrestrict) about "\"" + std::string(...).
    std::string quoted;
    // Room for the argument and both quotes, so the appends do not reallocate.
    quoted.reserve(argument.size() + 2);
    quoted.push_back('"');
    quoted.append(argument);
    quoted.push_back('"');
    return quoted;
}

} // namespace tarnwick
