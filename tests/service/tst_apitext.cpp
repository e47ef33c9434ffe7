// The request texts the service parses before anything reaches the store.

#include "ApiText.h"
#include "TestRegistry.h"
#include "TRateLimits.h"

using namespace ApiText;

// Each _data slot fills a table of rows, and the slot of the same name without the suffix runs
// once per row, reading the columns back with QFETCH. The names and types there must therefore
// match the addColumn calls.
class TestApiText : public QObject
{
    Q_OBJECT

private slots:
    void splitPath_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("segments");
        // The root splits into one empty segment, not into none.
        QTest::newRow("root") << QByteArray("/") << true << QStringList{""};
        // %C5%A0 is the UTF-8 for Š and %20 is a blank; each segment is decoded on its own after
        // splitting.
        QTest::newRow("utf8 name") << QByteArray("/room/new/%C5%A0ach%20klub") << true
                                   << QStringList{"room", "new",
                                                  QString::fromUtf8("\xC5\xA0"
                                                                    "ach klub")};
        // Splitting happens on the raw slashes before decoding, so an escaped slash cannot create
        // another segment.
        QTest::newRow("encoded slash stays in its segment")
            << QByteArray("/room/new/a%2Fb") << true << QStringList{"room", "new", "a/b"};
        // A trailing slash yields an empty last segment, which carries an empty parameter value.
        QTest::newRow("trailing slash keeps an empty value")
            << QByteArray("/workplace/setParameter/1234567890/selected/") << true
            << QStringList{"workplace", "setParameter", "1234567890", "selected", ""};
        QTest::newRow("no leading slash") << QByteArray("room/list") << false << QStringList{};
        // A percent sign must be followed by two hex digits; G is not one, and in the next row the
        // input ends after one digit.
        QTest::newRow("broken escape") << QByteArray("/room/new/%G1") << false << QStringList{};
        QTest::newRow("cut escape") << QByteArray("/room/new/%4") << false << QStringList{};
        // Bytes that decode but are not valid UTF-8 refuse the whole path rather than being
        // replaced.
        QTest::newRow("invalid utf8") << QByteArray("/room/new/%FF%FE") << false << QStringList{};
        // %C0%AF is an overlong two-byte form and is refused, not decoded to a character.
        QTest::newRow("overlong utf8") << QByteArray("/room/new/%C0%AF") << false << QStringList{};
        // A decoded NUL byte refuses the path.
        QTest::newRow("nul") << QByteArray("/room/new/a%00b") << false << QStringList{};
        // A hundred segments of "/a" exceed what SplitPath accepts.
        QTest::newRow("too many segments")
            << QByteArray("/a").repeated(100) << false << QStringList{};
    }
    void splitPath()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, ok);
        QFETCH(QStringList, segments);
        QStringList out;
        // out is compared only for accepted paths; after a refusal its contents are not checked.
        QCOMPARE(SplitPath(raw, out), ok);
        if (ok) QCOMPARE(out, segments);
    }

    void names_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("clean");
        // Leading and trailing blanks are removed; inner ones stay.
        QTest::newRow("trimmed") << "  Room 1 " << true << "Room 1";
        QTest::newRow("blanks only") << "   " << false << "";
        // A line break inside refuses the whole name instead of being stripped.
        QTest::newRow("line break") << "a\r\nNameRoom=x" << false << "";
        // With the limit of 150 used below, exactly 150 characters pass and 151 fail.
        QTest::newRow("too long") << QString(151, u'x') << false << "";
        QTest::newRow("longest") << QString(150, u'x') << true << QString(150, u'x');
    }
    void names()
    {
        QFETCH(QString, value);
        QFETCH(bool, ok);
        QFETCH(QString, clean);
        QString out;
        QCOMPARE(CleanName(value, 150, out), ok);
        if (ok) QCOMPARE(out, clean);
    }

    void fen_data()
    {
        QTest::addColumn<QString>("fen");
        QTest::addColumn<bool>("ok");
        QTest::newRow("start") << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
                               << true;
        // Without the two move counters the FEN is still accepted; the normalised form always has
        // six fields, that is five blanks, as fen checks.
        QTest::newRow("four fields") << "8/8/8/8/8/8/8/8 w - -" << true;
        // The last rank lists only seven squares, "rnbqkbn".
        QTest::newRow("seven squares")
            << "rnbqkbn/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" << false;
        QTest::newRow("nine ranks") << "8/8/8/8/8/8/8/8/8 w - - 0 1" << false;
        QTest::newRow("bad side") << "8/8/8/8/8/8/8/8 x - - 0 1" << false;
        // A castling letter may appear only once.
        QTest::newRow("bad castling") << "8/8/8/8/8/8/8/8 w KK - 0 1" << false;
        // With white to move, an en passant target can only lie on the sixth rank, so e4 is
        // refused.
        QTest::newRow("bad en passant") << "8/8/8/8/8/8/8/8 w - e4 0 1" << false;
        // z is no piece letter.
        QTest::newRow("bad piece") << "8/8/8/8/8/8/8/7z w - - 0 1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void fen()
    {
        QFETCH(QString, fen);
        QFETCH(bool, ok);
        QString normalised;
        QCOMPARE(CheckFEN(fen, normalised), ok);
        if (ok) QCOMPARE(normalised.count(u' '), 5);
    }

    void multipart_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("file");
        // The line starting "--XyZ not yet" begins with the boundary but goes on with other text,
        // so it is file data. Only the CRLF right before the closing delimiter belongs to the
        // delimiter, hence the expected file ends in "not yet\r\n".
        const QByteArray good =
            "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; "
            "filename=\"1.tvl\"\r\nContent-Type: application/octet-stream\r\n\r\n"
            "#Name\r\n--XyZ not yet\r\n\r\n--XyZ--\r\n";
        QTest::newRow("quoted boundary")
            << QByteArray("multipart/form-data; boundary=\"XyZ\"") << good << true
            << QByteArray("#Name\r\n--XyZ not yet\r\n");
        // The boundary parameter is read both quoted and bare.
        QTest::newRow("plain boundary") << QByteArray("multipart/form-data; boundary=XyZ") << good
                                        << true << QByteArray("#Name\r\n--XyZ not yet\r\n");
        QTest::newRow("no boundary")
            << QByteArray("multipart/form-data") << good << false << QByteArray();
        // Dropping the last nine bytes removes "--XyZ--\r\n", leaving a body without its closing
        // delimiter.
        QTest::newRow("not closed") << QByteArray("multipart/form-data; boundary=XyZ")
                                    << good.left(good.size() - 9) << false << QByteArray();
        // A boundary alone is not enough; the type must be multipart/form-data.
        QTest::newRow("not multipart")
            << QByteArray("text/plain; boundary=XyZ") << good << false << QByteArray();
    }
    void multipart()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QByteArray, file);
        QList<TFormPart> parts;
        QCOMPARE(ParseMultipart(contentType, body, parts), ok);
        if (ok) {
            // Exactly one part is expected, with its name and file name taken from
            // Content-Disposition.
            QCOMPARE(parts.size(), 1);
            QCOMPARE(parts[0].Name, QString("file"));
            QCOMPARE(parts[0].FileName, QString("1.tvl"));
            QCOMPARE(parts[0].Data, file);
        }
    }

    // TJsonObject writes members in the order added, with "success" first, whereas QJsonObject
    // would sort the keys; quotes and line feeds are escaped and the nested object is written
    // inline.
    void jsonKeepsOrderAndEscapes()
    {
        const QByteArray text = TJsonObject()
                                    .Add("success", 1)
                                    .Add("b", QString("say \"hi\"\n"))
                                    .Add("a", TJsonObject().Add("x", "1"))
                                    .Text();
        QCOMPARE(text,
                 QByteArray("{\"success\":1,\"b\":\"say \\\"hi\\\"\\n\",\"a\":{\"x\":\"1\"}}"));
    }

    // Asking whether an address may go on keeps nothing: only one that took a token is
    // remembered, until its bucket is full again.
    void bucketsRememberOnlyWhoTook()
    {
        // Two tokens per bucket, refilled over an hour; the times passed are in milliseconds.
        TBuckets buckets(2);
        for (int i = 0; i < 1000; ++i)
            QVERIFY(buckets.Has("asked" + QByteArray::number(i), 0));
        QCOMPARE(buckets.Keys(), 0);
        QVERIFY(buckets.Take("taker", 0));
        // The second take empties the bucket, so the next Has and Take fail.
        QVERIFY(buckets.Take("taker", 0));
        QVERIFY(!buckets.Has("taker", 0));
        QVERIFY(!buckets.Take("taker", 0));
        QCOMPARE(buckets.Keys(), 1);
        // Half an hour gives one back, the full hour both.
        QVERIFY(buckets.Has("taker", 1800 * 1000));
        // After 1800 s one of the two tokens is back, so Has succeeds; the bucket is not full yet,
        // so Prune keeps the key.
        buckets.Prune(1800 * 1000);
        QCOMPARE(buckets.Keys(), 1);
        buckets.Prune(3600 * 1000);
        // At 3600 s the bucket is full again and Prune drops the key.
        QCOMPARE(buckets.Keys(), 0);
    }

    void uuidsAreRandomVersion4()
    {
        const QString a = NewUuid(), b = NewUuid();
        QVERIFY(CheckUUID(a));
        QVERIFY(a != b);
        // In the 8-4-4-4-12 layout, index 14 is the first character of the third group, the
        // version digit.
        QCOMPARE(a[14], QChar(u'4'));
    }
};

TAVLORA_REGISTER_TEST(TestApiText);
#include "tst_apitext.moc"
