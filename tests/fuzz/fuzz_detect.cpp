// fuzz_detect.cpp - fuzzes the encoding detector on arbitrary samples.
// The first byte is the letter-pair limit (0..255), the rest the sample, copied
// into a buffer of exactly its size so any read past it trips AddressSanitizer.
// Checks that every sample gets an answer in range, the same answer twice, and
// an answer from the stage that the byte statistics send it to.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "detect.h"
#include "fuzz_support.h"

static bool starts_with_byte_order_mark(const std::vector<uint8_t>& sample)
{
    static const std::vector<uint8_t> marks[] = {
        {0x00, 0x00, 0xFE, 0xFF}, {0xFF, 0xFE}, {0xFE, 0xFF}, {0xEF, 0xBB, 0xBF}};
    for (const std::vector<uint8_t>& mark : marks) {
        if (sample.size() >= mark.size() && std::equal(mark.begin(), mark.end(), sample.begin()))
            return true;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t limit = data[0];
    std::vector<uint8_t> sample(data + 1, data + size);
    const int32_t length = static_cast<int32_t>(sample.size());

    const uint32_t first = m_def_code(sample.data(), length, limit);
    FUZZ_CHECK(first <= DETECTED_UTF32BE);
    FUZZ_CHECK(m_def_code(sample.data(), length, limit) == first);

    if (starts_with_byte_order_mark(sample))
        return 0;
    int32_t nuls = 0;
    int32_t utf8_leads = 0;
    for (uint8_t byte : sample) {
        nuls += byte == 0x00;
        utf8_leads += byte == 0xD0 || byte == 0xD1;
    }
    const bool eight_bit = nuls < 6 && utf8_leads < 31;
    FUZZ_CHECK(eight_bit == (first <= DETECTED_KOI8R));
    return 0;
}
