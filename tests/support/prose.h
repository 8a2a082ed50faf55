// prose.h - texts of both kinds for the tests that tell a hard-wrapped file
// from one that holds a paragraph per line: Russian narration, dialogue and
// verse written for these tests, laid out as a hard-wrapping tool or an
// e-book converter would. Only characters that KOI8-R holds, so every text
// converts to each encoding the tests use. Text is UTF-8 with \n newlines.
#ifndef READER_TEST_SUPPORT_PROSE_H
#define READER_TEST_SUPPORT_PROSE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace prose {

inline const char* const NARRATION[] = {
    "Утром над рекой стоял такой густой туман, что лодки у причала угадывались только по скрипу уключин.",
    "Старый паромщик, не торопясь, раскладывал на скамье сети и что-то бормотал себе под нос.",
    "Дорога к станции шла через березовую рощу, и в сырую погоду ее развозило так, что телеги вязли по самые оси.",
    "В доме пахло яблоками, печным дымом и немного керосином, который хозяйка берегла на долгие зимние вечера.",
    "Никто в деревне не помнил, когда именно на холме поставили часовню, но все знали, что колокол ее слышен за семь верст.",
    "Письма приходили редко, и каждое читали вслух, по нескольку раз, пока бумага не начинала рваться на сгибах.",
    "Учитель приехал в конце августа, с одним чемоданом и связкой книг, перетянутой бечевкой крест-накрест.",
    "К вечеру ветер переменился, облака ушли за лес, и над полем показалась бледная, еще почти прозрачная луна.",
    "Мальчишки до темноты пропадали на речке, а потом долго сидели на крыльце и спорили, чья очередь топить баню.",
    "Зимой почту возили на санях, и почтальон, закутанный в тулуп до самых глаз, казался издали стогом сена.",
    "Мельница давно не работала, но колесо ее еще поворачивалось иногда само собой, когда весной поднималась вода.",
    "На ярмарку съезжались со всей округи, и площадь перед церковью с утра до ночи гудела, как растревоженный улей.",
};

inline const char* const DIALOGUE[] = {
    "- Ты придешь завтра? - спросила она.",
    "- Приду, если не будет дождя.",
    "- А если будет?",
    "- Тогда тем более приду, - засмеялся он.",
    "- Кто там стучит так поздно?",
    "- Свои, открывай скорее, замерзли совсем.",
    "- Не знаю.",
    "- Послушай, ведь мы уже говорили об этом, и не раз.",
    "- Да.",
    "- Куда ты так спешишь? Поезд только в шесть.",
};

inline const char* const VERSE[] = {
    "Над рекою тихий вечер,",
    "Лодка спит у берегов,",
    "И горят, как будто свечи,",
    "Окна дальних хуторов.",
    "Ветер травы гладит нежно,",
    "Пахнет мятой и дождем,",
    "Мы с тобой идем неспешно",
    "И о прошлом не поем.",
};

// A small fixed generator, so that every run and every machine makes the
// same texts.
struct Picker {
    uint32_t state;
    size_t below(size_t n)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    }
};

template <size_t N>
const char* pick(Picker& picker, const char* const (&pool)[N])
{
    return pool[picker.below(N)];
}

// A paragraph of low to high sentences of narration.
inline std::string paragraph(Picker& picker, size_t low, size_t high)
{
    std::string text;
    const size_t sentences = low + picker.below(high - low + 1);
    for (size_t i = 0; i < sentences; i++)
        text += (i ? " " : "") + std::string(pick(picker, NARRATION));
    return text;
}

inline size_t characters(const std::string& utf8)
{
    size_t n = 0;
    for (unsigned char byte : utf8)
        n += (byte & 0xC0) != 0x80;
    return n;
}

// Breaks a paragraph greedily into lines of at most width characters, the
// first line after indent (which counts toward the width).
inline std::string hard_wrap(const std::string& paragraph, size_t width, const std::string& indent)
{
    std::string out = indent;
    size_t used = indent.size();
    size_t start = 0;
    bool first_word = true;
    while (start < paragraph.size()) {
        size_t stop = paragraph.find(' ', start);
        if (stop == std::string::npos)
            stop = paragraph.size();
        const std::string word = paragraph.substr(start, stop - start);
        const size_t length = characters(word);
        if (!first_word && used + 1 + length > width) {
            out += "\n";
            used = 0;
        } else if (!first_word) {
            out += " ";
            used++;
        }
        out += word;
        used += length;
        first_word = false;
        start = stop + 1;
    }
    return out + "\n";
}

// Hard-wrapped prose of about bytes bytes: paragraphs wrapped at width, each
// begun with indent, or, when indent is empty, set apart by a blank line.
inline std::string hard_wrapped(uint32_t seed, size_t bytes, size_t width, const std::string& indent)
{
    Picker picker{seed};
    std::string text = "Глава первая\n\n";
    while (text.size() < bytes) {
        text += hard_wrap(paragraph(picker, 2, 6), width, indent);
        if (indent.empty())
            text += "\n";
    }
    return text;
}

// A paragraph per line of about bytes bytes: after a heading and a blank
// line, each narration paragraph is followed by up to dialogue_most lines of
// dialogue, every one a line of its own, set with indent.
inline std::string paragraph_lines(uint32_t seed, size_t bytes, size_t dialogue_most,
                                   const std::string& indent = "")
{
    Picker picker{seed};
    std::string text = "Глава первая\n\n";
    while (text.size() < bytes) {
        text += indent + paragraph(picker, 2, 6) + "\n";
        const size_t lines = dialogue_most ? picker.below(dialogue_most + 1) : 0;
        for (size_t i = 0; i < lines; i++)
            text += indent + pick(picker, DIALOGUE) + "\n";
    }
    return text;
}

// Verse of about bytes bytes: stanzas of four lines set apart by blank lines.
inline std::string verse(uint32_t seed, size_t bytes)
{
    Picker picker{seed};
    std::string text = "Вечер\n\n";
    while (text.size() < bytes) {
        const size_t stanza = 4 * picker.below(2);
        for (size_t i = 0; i < 4; i++)
            text += std::string(VERSE[stanza + i]) + "\n";
        text += "\n";
    }
    return text;
}

}  // namespace prose

#endif
