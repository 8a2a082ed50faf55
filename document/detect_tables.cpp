// detect_tables.cpp - the constant letter tables of the encoding detector: which
// Russian letter pairs occur, and where KOI8-R places each letter.
// The detector in detect.cpp reads them; nothing here runs.
#include "detect.h"

// Letter pairs that occur in Russian words. Letters are indexed in alphabetical
// order without ё (0 а ... 31 я); upper and lower case share an index.
// Row i (bytes 4i..4i+3) is the first letter of a pair; the second letter j is
// bit 0x80 >> (j % 8) of byte 4i + j / 8, so each byte covers eight letters with
// the earliest in its most significant bit:
//   byte 0: а б в г д е ж з   byte 1: и й к л м н о п
//   byte 2: р с т у ф х ц ч   byte 3: ш щ ъ ы ь э ю я
// A clear bit is a pair that Russian text does not contain, so finding it in a
// reading of the bytes speaks against that reading.
const uint8_t cyr_bigrams[128] = {
 /* а-з   и-п   р-ч   ш-я */
    0xFF, 0xFF, 0xFF, 0xC7,  /*  0 а */
    0xFE, 0xBE, 0xF7, 0xFB,  /*  1 б */
    0xFD, 0xBF, 0xF7, 0xF9,  /*  2 в */
    0xFC, 0xBE, 0xF1, 0x80,  /*  3 г */
    0xFF, 0xFF, 0xF7, 0xBB,  /*  4 д */
    0xFF, 0xFF, 0xFF, 0xCF,  /*  5 е */
    0xDE, 0xBF, 0xD1, 0x08,  /*  6 ж */
    0xFF, 0xBF, 0xF1, 0xBF,  /*  7 з */
    0xFF, 0xFF, 0xFF, 0xC7,  /*  8 и */
    0x1D, 0x3F, 0x7F, 0x81,  /*  9 й */
    0xA7, 0xB6, 0xF2, 0x82,  /* 10 к */
    0xFF, 0xFF, 0x75, 0xDB,  /* 11 л */
    0xFC, 0xBF, 0xD7, 0x9D,  /* 12 м */
    0xFF, 0xAE, 0xFB, 0xDF,  /* 13 н */
    0xFF, 0xFF, 0xFF, 0xC7,  /* 14 о */
    0x84, 0xB7, 0xF3, 0x9F,  /* 15 п */
    0xFF, 0xFF, 0xFF, 0xDB,  /* 16 р */
    0xFF, 0xBF, 0xFF, 0xFF,  /* 17 с */
    0xFD, 0xBF, 0xFF, 0xFF,  /* 18 т */
    0xFF, 0xFF, 0xE7, 0xC7,  /* 19 у */
    0x84, 0x9E, 0xF0, 0x12,  /* 20 ф */
    0xBC, 0xBF, 0xF0, 0x84,  /* 21 х */
    0xA4, 0xBA, 0x10, 0x10,  /* 22 ц */
    0xA4, 0xBE, 0xB8, 0x88,  /* 23 ч */
    0xAC, 0xBF, 0xF7, 0x0A,  /* 24 ш */
    0x84, 0x86, 0x90, 0x08,  /* 25 щ */
    0x04, 0x00, 0x00, 0x03,  /* 26 ъ */
    0x7F, 0xFD, 0xF7, 0xC1,  /* 27 ы */
    0x7D, 0xAE, 0x6F, 0xCB,  /* 28 ь */
    0x15, 0x3D, 0xFC, 0x00,  /* 29 э */
    0x7F, 0x7D, 0xE7, 0xC2,  /* 30 ю */
    0x7F, 0xFD, 0xF7, 0xC3,  /* 31 я */
};

// KOI8-R keeps its letters in the order of the Latin transliteration, not the
// alphabet. Entry k is the alphabetical letter index of the KOI8-R letter
// 0xC0 + k (lower case) and 0xE0 + k (upper case); the comments give the letters
// at those codes.
const uint8_t koi8_to_alpha[32] = {
    30,  0,  1, 22,  4,  5, 20,  3,  /* 0xC0 ю а б ц д е ф г */
    21,  8,  9, 10, 11, 12, 13, 14,  /* 0xC8 х и й к л м н о */
    15, 31, 16, 17, 18, 19,  6,  2,  /* 0xD0 п я р с т у ж в */
    28, 27,  7, 24, 29, 25, 23, 26,  /* 0xD8 ь ы з ш э щ ч ъ */
};
