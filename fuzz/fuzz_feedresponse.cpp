// An arbitrary server answer through the feed's response rules: head lines, the decision
// table, body framing and charset decoding.
#include "fuzz/fuzzmain.h"
#include "ticker/core/feedresponse.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace FeedResponse;

namespace {

bool isTrimmed(const QByteArray &value)
{
    return value == value.trimmed();
}

void checkStatusCode(QByteArrayView line)
{
    const std::optional<int> code = statusCode(line);
    if (!code)
        return;
    // The number read is the token after the first space, leading zeros aside.
    FUZZ_CHECK(*code >= 0);
    const qsizetype space = line.indexOf(' ');
    FUZZ_CHECK(space >= 0);
    qsizetype end = space + 1;
    while (end < line.size() && uchar(line[end]) > 32)
        ++end;
    QByteArrayView token = line.sliced(space + 1, end - space - 1);
    while (token.size() > 1 && token.startsWith('0'))
        token = token.sliced(1);
    FUZZ_CHECK(token == QByteArray::number(*code));
}

void checkVerdict(const std::optional<int> &status, QByteArrayView location)
{
    const Verdict verdict = judge(status, location);
    FUZZ_CHECK(verdict.ok == (verdict.failure.error == FeedError::None));
    FUZZ_CHECK(!verdict.emptyBody || (verdict.ok && *status == 204));
    if (!status) {
        FUZZ_CHECK(!verdict.ok);
        return;
    }
    const int code = *status;
    if (code >= 300 && code <= 399 && code != 304)
        FUZZ_CHECK(!verdict.ok);
    if (!location.isEmpty() && code != 201)
        FUZZ_CHECK(!verdict.ok);
    FUZZ_CHECK(verdict.ok == (code >= 200 && code <= 299 && (location.isEmpty() || code == 201)));
}

void checkHead(const HeadReader &reader)
{
    const Head &head = reader.head();
    FUZZ_CHECK(head.status == statusCode(head.statusLine));
    // A 100 block is passed over, so it never decides a response.
    FUZZ_CHECK(head.status != 100);
    for (const QByteArray *value : {&head.location, &head.contentType, &head.contentLength,
                                    &head.transferEncoding, &head.connection}) {
        FUZZ_CHECK(isTrimmed(*value));
        FUZZ_CHECK(!value->contains('\n'));
    }
    FUZZ_CHECK(head.hasContentLength || head.contentLength.isEmpty());

    const Verdict verdict = judge(head);
    const Verdict direct = judge(head.status, head.location);
    FUZZ_CHECK(verdict.ok == direct.ok && verdict.emptyBody == direct.emptyBody
               && verdict.failure == direct.failure);

    const Framing frame = framing(head);
    FUZZ_CHECK((frame.kind == Framing::Chunked)
               == head.transferEncoding.toLower().contains("chunked"));
    if (frame.kind == Framing::Length) {
        FUZZ_CHECK(frame.length >= 0);
        FUZZ_CHECK(QByteArray::number(frame.length).size() <= head.contentLength.size());
        for (const char c : head.contentLength)
            FUZZ_CHECK(c >= '0' && c <= '9');
    } else {
        FUZZ_CHECK(frame.length == 0);
    }
    (void)wantsClose(head);
}

bool isLatin1Of(const QString &text, QByteArrayView bytes)
{
    if (text.size() != bytes.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (text[i].unicode() != uchar(bytes[i]))
            return false;
    }
    return true;
}

void checkDecoding(QByteArrayView body, QByteArrayView contentType)
{
    const QByteArray name = charsetName(contentType);
    FUZZ_CHECK(contentType.indexOf(name) >= 0);

    const QString text = decodeBody(body, contentType);
    QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
    if (name.isEmpty() || !decoder.isValid()) {
        FUZZ_CHECK(isLatin1Of(text, body));
    } else {
        // Either a clean decoding by the named charset or, failing that, one char per byte.
        const QString decoded = decoder.decode(body);
        FUZZ_CHECK(decoder.hasError() ? isLatin1Of(text, body) : text == decoded);
    }
    FUZZ_CHECK(isLatin1Of(decodeBody(body, "text/plain"), body));
    FUZZ_CHECK(isLatin1Of(decodeBody(body, "text/plain; charset=ISO-8859-1"), body));
}

} // namespace

// The input is what a server sends: head lines up to the deciding block's empty line, then
// the body. Its first four bytes also serve as a raw status for the decision table.
void fuzzOne(FuzzInput &fuzzInput)
{
    const QByteArrayView input = fuzzInput.takeRest();

    if (input.size() >= 5) {
        int32_t raw = 0;
        std::memcpy(&raw, input.data(), sizeof(raw));
        checkVerdict(raw, input[4] & 1 ? QByteArrayView("/moved") : QByteArrayView());
    }
    checkVerdict(std::nullopt, input.first(qMin<qsizetype>(input.size(), 8)));

    HeadReader reader;
    qsizetype pos = 0;
    while (pos < input.size() && !reader.isComplete()) {
        const qsizetype lf = input.indexOf('\n', pos);
        const qsizetype end = lf < 0 ? input.size() : lf + 1;
        const QByteArrayView line = input.sliced(pos, end - pos);
        checkStatusCode(line);
        const bool complete = reader.addLine(line);
        FUZZ_CHECK(complete == reader.isComplete());
        pos = end;
    }
    if (!reader.isComplete())
        return;
    // Lines after the deciding block change nothing.
    const Head before = reader.head();
    FUZZ_CHECK(reader.addLine("Location: /elsewhere\r\n"));
    FUZZ_CHECK(reader.head().location == before.location);

    checkHead(reader);
    checkDecoding(input.sliced(pos), reader.head().contentType);
}
