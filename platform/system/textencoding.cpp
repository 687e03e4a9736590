/*
 * Looks a charset label up in one fixed table, by linear search and without state; the converting,
 * and the check that the system has the page, stay with the caller.
 */
#include "platform/system/textencoding.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace TextEncoding {

int windowsCodePage(QByteArrayView name)
{
    struct Entry
    {
        std::string_view name;
        int codePage;
    };
    // Labels match whole, with no trimming or folding of punctuation, so each alias needs its own
    // row: "SJIS" gives 932, but "shift-jis" gives 0. System::decodeCharset tests for 54936 to
    // fall back on 936, so that number must stay in step with it.
    static constexpr Entry table[] = {
        {"gb2312", 936},        {"gbk", 936},           {"cp936", 936},
        {"x-gbk", 936},         {"csgb2312", 936},      {"euc-cn", 936},
        {"windows-936", 936},   {"gb18030", 54936},     {"big5", 950},
        {"cp950", 950},         {"x-x-big5", 950},      {"big5-hkscs", 950},
        {"utf-8", 65001},       {"utf8", 65001},        {"us-ascii", 20127},
        {"ascii", 20127},       {"shift_jis", 932},     {"sjis", 932},
        {"euc-jp", 20932},      {"euc-kr", 51949},      {"ks_c_5601-1987", 949},
        {"koi8-r", 20866},      {"koi8-u", 21866},      {"iso-8859-2", 28592},
        {"iso-8859-3", 28593},  {"iso-8859-4", 28594},  {"iso-8859-5", 28595},
        {"iso-8859-6", 28596},  {"iso-8859-7", 28597},  {"iso-8859-8", 28598},
        {"iso-8859-9", 28599},  {"iso-8859-13", 28603}, {"iso-8859-15", 28605},
        {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252},
        {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1255", 1255},
        {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258},
    };
    // std::string_view has no case-insensitive comparison, hence the QByteArrayView around each
    // entry's name.
    const auto found = std::find_if(std::begin(table), std::end(table), [name](const Entry &e) {
        return QByteArrayView(e.name.data(), qsizetype(e.name.size()))
                   .compare(name, Qt::CaseInsensitive)
            == 0;
    });
    // 0 means not found, so no row may carry it; an empty name ends here too.
    return found == std::end(table) ? 0 : found->codePage;
}

} // namespace TextEncoding
