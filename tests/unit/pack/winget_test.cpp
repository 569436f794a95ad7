// What the winget command computes by itself: the installer's SHA-256 (block and padding edges,
// data fed in pieces), the rules of winget's package identifier and the identifier made from the
// package's names. The manifests it writes are checked against winget's schemas by
// tests/pack/pack_winget_test.sh.
#include "sha256.h"
#include "winget_manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace tarnwick::pack;

TEST(Sha256, MatchesKnownDigestsAcrossThePaddingEdges) {
    const struct {
        std::string input;
        const char* digest; // from Python's hashlib
    } cases[] = {
        {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {std::string(55, 'a'),
         "9F4390F8D30C2DD92EC9F095B65E2B9AE9B0A925A5258E241C9F1E910F734318"}, // length fits the last block
        {std::string(56, 'a'),
         "B35439A4AC6F0948B6D6F9E3C6AF0F5F590CE20F1BDE7090EF7970686EC6738A"}, // length needs one more
        {std::string(64, 'a'), "FFE054FE7AE0CB6DC65C3AF9B61D5209F439851DB43D0BA5997337DF154668EB"},
        {std::string(65, 'a'), "635361C48BB9EAB14198E76EA8AB7F1A41685D6AD62AA9146D301D4F17EB0AE0"},
        {std::string(120, 'a'), "2F3D335432C70B580AF0E8E1B3674A7C020D683AA5F73AAAEDFDC55AF904C21C"},
        {std::string(1000000, 'a'), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha256Hex(c.input), c.digest) << c.input.size() << " bytes";
        // The same bytes in uneven pieces, as a file read in buffers gives them.
        TSha256 pieces;
        for (std::size_t at = 0, step = 1; at < c.input.size(); at += step, step = step * 3 % 97 + 1)
            pieces.update(c.input.data() + at, std::min(step, c.input.size() - at));
        const auto digest = pieces.finish();
        std::string hex;
        for (std::uint8_t b : digest) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
        EXPECT_EQ(hex, c.digest) << c.input.size() << " bytes in pieces";
    }
}

TEST(WingetIdentifier, TakesWhatTheSchemaTakesAndSaysWhyNot) {
    const struct {
        const char* id;
        const char* problem; // a piece of the message; empty: accepted
    } cases[] = {
        {"Example.Notes", ""},
        {"M\xC3\xBCller.Caf\xC3\xA9Notes", ""}, // letters beyond ASCII are fine
        {"A.B.C.D.E.F.G.H", ""},                // eight parts
        {"A.B.C.D.E.F.G.H.I", "two to eight parts"},
        {"Example", "two to eight parts"},
        {"Example..Notes", "empty part"},
        {".Notes", "empty part"},
        {"Example.My Notes", "U+0020"},
        {"Example.My\xC2\xA0Notes", "U+00A0"}, // a no-break space is a blank to winget
        {"Example.Notes:2", "':'"},
        {"Example.abcdefghijklmnopqrstuvwxyz0123456", "longer than 32"},
    };
    for (const auto& c : cases) {
        const std::string problem = wingetIdentifierProblem(c.id);
        if (*c.problem == '\0')
            EXPECT_EQ(problem, "") << c.id;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.id << ": " << problem;
    }
}

TEST(WingetIdentifier, DefaultDropsDotsBlanksAndRefusedCharacters) {
    const struct {
        const char* publisher;
        const char* product;
        const char* id;
    } cases[] = {
        {"Example", "Notes", "Example.Notes"},
        {"M\xC3\xBCller & S\xC3\xB6hne GmbH.", "Caf\xC3\xA9 Notes", "M\xC3\xBCller&S\xC3\xB6hneGmbH.Caf\xC3\xA9Notes"},
        {"Example Inc.", "Notes\xC2\xA0Plus 2.0", "ExampleInc.NotesPlus20"},
        {"\"Quoted\": Tools/Co", "A|B", "QuotedToolsCo.AB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaultWingetIdentifier(c.publisher, c.product), c.id);
        EXPECT_EQ(wingetIdentifierProblem(c.id), "") << c.id;
    }
}

} // namespace
