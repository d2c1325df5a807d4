/*
 * Turns UTF-8 text into code points and cuts text into blank-separated tokens for the std::string
 * form of FuzzyAdapter. The two functions are independent and keep no state between calls.
 * Malformed input does not fail: decoding puts kReplacement in place of what it cannot read.
 */
#include "handlers/directory/FuzzyAdapter.h"

#include <cstddef>

namespace vantorel {

namespace {

using CodePoint = FuzzyAdapter<std::string>::CodePoint;

// A multi-byte UTF-8 sequence, recognised by the high bits of its lead byte.
struct SequenceForm {
    unsigned char leadMask;
    unsigned char leadPattern;
    std::size_t continuations;
    CodePoint smallest; // below this the sequence is overlong
};

// Stray continuation bytes (0x80 to 0xBF) and leads from 0xF8 up match no row.
constexpr SequenceForm kSequenceForms[] = {
    {0xE0, 0xC0, 1, 0x80},
    {0xF0, 0xE0, 2, 0x800},
    {0xF8, 0xF0, 3, 0x10000},
};

const SequenceForm* sequenceFormOf(unsigned char lead) {
    for (const SequenceForm& form : kSequenceForms) {
        if ((lead & form.leadMask) == form.leadPattern) {
            return &form;
        }
    }
    return nullptr;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

std::vector<CodePoint> FuzzyAdapter<std::string>::toCodePoints(const std::string& text) {
    std::vector<CodePoint> codePoints;
    codePoints.reserve(text.size());
    std::size_t next = 0;
    while (next < text.size()) {
        const auto lead = static_cast<unsigned char>(text[next++]);
        if (lead < 0x80) {
            codePoints.push_back(lead);
            continue;
        }
        const SequenceForm* form = sequenceFormOf(lead);
        if (form == nullptr) {
            codePoints.push_back(kReplacement);
            continue;
        }
        // Guarantees that the reads below stay inside the text. The whole cut-off tail becomes a
        // single replacement.
        if (text.size() - next < form->continuations) {
            codePoints.push_back(kReplacement);
            break;
        }
        // Keeps the lead's payload bits. For 0xC3 0xA9 that is 0x03, and the loop then gives (0x03
        // << 6) | 0x29 = 0xE9.
        CodePoint value = lead & static_cast<unsigned char>(~form->leadMask);
        bool broken = false;
        for (std::size_t i = 0; i < form->continuations && !broken; ++i) {
            // A byte that breaks the sequence goes with it: decoding goes on after that byte.
            const auto byte = static_cast<unsigned char>(text[next++]);
            broken = !isContinuation(byte);
            value = (value << 6) | (byte & 0x3F);
        }
        codePoints.push_back(broken || value < form->smallest ? kReplacement : value);
    }
    return codePoints;
}

// Blanks stay at the end of the token before them, so the tokens joined together give the text
// again: "ab  cd" becomes "ab  " and "cd". Empty text gives one empty token.
std::vector<std::string> FuzzyAdapter<std::string>::split(const std::string& text) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t blank = text.find(' ', start);
        if (blank == std::string::npos) {
            break;
        }
        const std::size_t word = text.find_first_not_of(' ', blank);
        if (word == std::string::npos) {
            break;
        }
        tokens.push_back(text.substr(start, word - start));
        start = word;
    }
    tokens.push_back(text.substr(start));
    return tokens;
}

} // namespace vantorel
