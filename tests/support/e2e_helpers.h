// Helpers for the runs of the built binary: expected console bytes, duration masking, image files.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace morvante::testing {

// ---- Console bytes -------------------------------------------------------------------------

inline constexpr char kDot = '\xF9';  // the rule character of code page 437

inline std::string ruleLine(char fill) {
    return std::string(31, fill) + "\r\n";
}

inline std::string bannerText() {
    return ruleLine(',') + "MORVANTE 1.0\r\n" + ruleLine('\'');
}

inline std::string usageText() {
    return "Usage: MORVANTE file[.NFF] [-?]\r\n" + ruleLine(kDot) +
           "Ops: -bn = No bounding volumes\r\n"
           "     -bs = Use bounding spheres\r\n"
           "     -bb = Use bounding boxes\r\n";
}

// The vendor string straight from CPUID leaf 0 (EBX, EDX, ECX), empty off x86.
inline std::string cpuidVendor() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0)
        return {};
    char text[12];
    std::memcpy(text, &ebx, 4);
    std::memcpy(text + 4, &edx, 4);
    std::memcpy(text + 8, &ecx, 4);
    return std::string(text, 12);
#else
    return {};
#endif
}

inline std::string vendorLines() {
    const std::string vendor = cpuidVendor();
    if (vendor.empty())
        return {};
    return vendor + " processor detected\r\n" + ruleLine(kDot);
}

// Everything up to and including "Parsing ", for a scene that opened.
inline std::string parsingShown() {
    return bannerText() + vendorLines() + "Parsing ";
}

// Which count lines a mode prints, and the counts themselves.
struct BoundingLines {
    bool spheres = true;
    bool boxes = true;
    std::uint32_t sphereCount = 0;
    std::uint32_t boxCount = 0;
};

// "time: # s" and the count lines, durations already masked.
inline std::string boundingReport(const BoundingLines& lines) {
    std::string text = "time: # s";
    if (lines.spheres)
        text += "\r\nBounding spheres: " + std::to_string(lines.sphereCount);
    if (lines.boxes)
        text += "\r\nBounding boxes: " + std::to_string(lines.boxCount);
    return text;
}

// Everything a run prints up to and including "Tracing ".
inline std::string tracingShown(const BoundingLines& lines) {
    return parsingShown() + boundingReport(lines) + "\r\nTracing ";
}

// The whole transcript of a successful run, durations masked.
inline std::string successTranscript(const BoundingLines& lines) {
    return tracingShown(lines) + "time: # s\r\nTotal time: # s\r\n" + ruleLine(kDot) +
           "Thanks for using MORVANTE. Bye.\r\n";
}

// Replaces the digits right after every `label` by one "#".
inline std::string maskDigitsAfter(std::string text, std::string_view label) {
    for (std::size_t at = text.find(label); at != std::string::npos;
         at = text.find(label, at + 1)) {
        const std::size_t digits = at + label.size();
        std::size_t end = digits;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end > digits)
            text.replace(digits, end - digits, "#");
    }
    return text;
}

// Durations differ from run to run; everything else is compared byte for byte.
inline std::string maskDurations(std::string text) {
    return maskDigitsAfter(std::move(text), "time: ");
}

// ---- Runs ----------------------------------------------------------------------------------

// The binary in `dir`; standard error is a pipe here, so it must stay empty.
inline ProcessResult runIn(const std::string& dir, const std::vector<std::string>& args) {
    ProcessResult result = runMorvanteBinary(args, dir);
    EXPECT_EQ(result.err, "") << "standard error is not a terminal: nothing may appear on it";
    return result;
}

// A view block looking from -z at the origin, up +y; `angle` in degrees.
inline std::string viewBlock(int width, int height, const char* angle = "40") {
    return std::string("v\nfrom 0 0 -5\nat 0 0 0\nup 0 1 0\nangle ") + angle + "\nhither 1\n" +
           "resolution " + std::to_string(width) + " " + std::to_string(height) + "\n";
}

// ---- Image files ---------------------------------------------------------------------------

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << '(' << int(c.red) << ',' << int(c.green) << ',' << int(c.blue) << ')';
}

// Our image file read back independently of the writer: header, then runs row by row.
struct DecodedImage {
    std::uint32_t width = 0, height = 0, xOffset = 0, yOffset = 0, bitsPerPixel = 0;
    std::vector<Rgb> pixels;  // rows from the top, width × height when `fault` is empty
    std::size_t runs = 0;
    std::string fault;  // why the bytes are no well-formed image, empty when they are
};

inline DecodedImage decodeImage(std::string_view bytes) {
    DecodedImage image;
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const auto wordAt = [&](std::size_t i) {
        return std::uint32_t(byteAt(i) << 8 | byteAt(i + 1));
    };
    if (bytes.size() < 10) {
        image.fault = "shorter than the 10-byte header";
        return image;
    }
    image.width = wordAt(0);
    image.height = wordAt(2);
    image.xOffset = wordAt(4);
    image.yOffset = wordAt(6);
    image.bitsPerPixel = wordAt(8);
    std::size_t at = 10;
    for (std::uint32_t row = 0; row < image.height; ++row) {
        std::uint32_t filled = 0;
        while (filled < image.width) {
            if (at + 4 > bytes.size()) {
                image.fault = "data ends inside row " + std::to_string(row);
                return image;
            }
            const std::uint32_t count = byteAt(at);
            const Rgb color{byteAt(at + 3), byteAt(at + 2), byteAt(at + 1)};
            at += 4;
            ++image.runs;
            if (count == 0 || filled + count > image.width) {
                image.fault =
                    "a run of " + std::to_string(count) + " crosses row " + std::to_string(row);
                return image;
            }
            image.pixels.insert(image.pixels.end(), count, color);
            filled += count;
        }
    }
    if (at != bytes.size())
        image.fault = std::to_string(bytes.size() - at) + " trailing bytes";
    return image;
}

inline std::string bigEndianWord(std::uint32_t value) {
    return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

inline std::string imageHeader(std::uint32_t width, std::uint32_t height) {
    return bigEndianWord(width) + bigEndianWord(height) + bigEndianWord(0) +
           bigEndianWord(height - 1) + bigEndianWord(24);
}

// One run record: count, blue, green, red.
inline std::string runRecord(std::uint8_t count, Rgb color) {
    return {static_cast<char>(count), static_cast<char>(color.blue), static_cast<char>(color.green),
            static_cast<char>(color.red)};
}

inline std::string hexBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!text.empty())
            text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

}  // namespace morvante::testing
