// The input guard's judgement, without a process: what comes out of
// InputFilter for what a client may send, fed whole and in the pieces a read
// of standard input brings. Whatever went before, the next whole message
// comes out; everything that comes out is read by libindi's own parser
// without a fault; and junk leaves nothing behind.
#include "indi/InputFilter.h"

#include <libindi/indiapi.h>
#include <libindi/indibase.h> // MAXRBUF, the size of its parser's error text
#include <libindi/lilxml.h>

#include <QTest>

#include <memory>

namespace {
// A client's abort as a client may write it, in single quotes: each case of the next-message test
// appends it after its hostile input, and the held-bytes test feeds it last, on its own.
const QByteArray kAbort = "<newSwitchVector device='Nelvaris' name='FOCUS_ABORT_MOTION'>"
                          "<oneSwitch name='ABORT'>On</oneSwitch></newSwitchVector>";
// kAbort as the filter writes it for libindi.
const QByteArray kAbortPassed = "<newSwitchVector device=\"Nelvaris\" name=\"FOCUS_ABORT_MOTION\">"
                                "<oneSwitch name=\"ABORT\">On</oneSwitch></newSwitchVector>";
// A number message whose member closes in a misspelt end tag, ending in a line end: none of it may
// come out of the filter, and the held-bytes test repeats it 200000 times to look for bytes left
// behind.
const QByteArray kMisspeltEnd = "<newNumberVector device='Nelvaris' name='FOCUS_SPEED'>"
                                "<oneNumber name='FOCUS_SPEED_VALUE'>1</oneNumbr></newNumberVector>\n";

// What filter() gathers over all the pieces: every message passed, in order, and the notes counted
// rather than kept, since the tests only ask whether there were any.
struct Filtered {
    QList<QByteArray> messages;
    qsizetype notes = 0;
    std::size_t mostHeld = 0; // the most the filter held between two pieces
};

// The bytes in pieces of `piece` bytes (all at once when 0).
Filtered filter(const QByteArray &input, qsizetype piece = 0)
{
    // A new filter on each call, so nothing one row held can reach the next.
    InputFilter filter;
    Filtered out;
    // With piece 0 one step covers the whole input, and the max with 1 keeps the step above zero.
    const qsizetype step = piece > 0 ? piece : std::max<qsizetype>(input.size(), 1);
    for (qsizetype at = 0; at < input.size(); at += step) {
        const InputFilter::Passed passed =
            filter.feed({input.constData() + at, std::size_t(std::min(step, input.size() - at))});
        for (const std::string &message : passed.messages)
            out.messages.append(QByteArray::fromStdString(message));
        out.notes += qsizetype(passed.notes.size());
        // Read after each feed, so this is the most held between two pieces, not the most held
        // inside one feed.
        out.mostHeld = std::max(out.mostHeld, filter.heldBytes());
    }
    return out;
}

// What libindi's parser makes of a message, as its main loop feeds it: one
// byte at a time into a parser of its own. Empty when it reads one whole
// element with no error and nothing left over.
QString libindiComplaint(const QByteArray &message)
{
    // delLilXML as the deleter frees the parser on every return below.
    const std::unique_ptr<LilXML, void (*)(LilXML *)> parser(newLilXML(), delLilXML);
    // Empty until readXMLEle writes a fault into it; the loop checks only its first character.
    char error[MAXRBUF] = "";
    for (qsizetype i = 0; i < message.size(); ++i) {
        // Given one byte at a time, it returns an element only on the byte that closes it.
        XMLEle *element = readXMLEle(parser.get(), message[i], error);
        if (error[0])
            return QString::fromUtf8(error);
        // A whole element is freed at once; any byte after it is a complaint: for "<a/>x" the
        // element comes at i = 3 of 5 bytes.
        if (element) {
            delXMLEle(element);
            return i + 1 == message.size() ? QString() : QStringLiteral("bytes after the element");
        }
    }
    // The bytes ran out before any element closed.
    return QStringLiteral("no whole element");
}
} // namespace

// Each test runs its rows through filter() in more than one piece size, so a tag, a reference or a
// quote split between two reads must give the same result as when fed whole.
class TestIndiInputFilter : public QObject {
    Q_OBJECT

private slots:
    void wholeMessagesPassAsLibindiReadsThem_data();
    void wholeMessagesPassAsLibindiReadsThem();
    void theNextMessagePassesAfterAnything_data();
    void theNextMessagePassesAfterAnything();
    void junkLeavesNothingHeld_data();
    void junkLeavesNothingHeld();
};

// Each row gives what a client sends, the exact bytes expected out, and whether a note is
// expected: the filter writes attributes in double quotes and an empty element as a start and end
// tag.
void TestIndiInputFilter::wholeMessagesPassAsLibindiReadsThem_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("passed");
    QTest::addColumn<bool>("noted");
    QTest::addRow("command") << kAbort << kAbortPassed << false;
    QTest::addRow("among blank lines") << "\n\r\n  " + kAbort + "\n\n" << kAbortPassed << false;
    QTest::addRow("after a declaration and a comment")
        << "<?xml version='1.0' encoding='UTF-8'?>\n<!-- hello -->" + kAbort << kAbortPassed << false;
    // Version 1.7 passes as sent, with no note.
    QTest::addRow("getProperties 1.7") << QByteArray("<getProperties version='1.7'/>")
                                       << QByteArray("<getProperties version=\"1.7\"></getProperties>") << false;
    // libindi would end the process on these: the driver answers as 1.7.
    for (const char *newer : {"2", "1.8", "1e9", "inf"}) {
        // A newer or unreadable version is rewritten to 1.7 and noted, and the device attribute is
        // kept.
        QTest::addRow("getProperties %s", newer)
            << "<getProperties version='" + QByteArray(newer) + "' device='Nelvaris'/>"
            << QByteArray("<getProperties version=\"1.7\" device=\"Nelvaris\"></getProperties>") << true;
    }
    // An older version passes unchanged, with no note.
    QTest::addRow("older getProperties") << QByteArray("<getProperties version='1.5'/>")
                                         << QByteArray("<getProperties version=\"1.5\"></getProperties>") << false;
    // libindi's parser knows five named entities, and drops line ends in
    // attributes: what it reads is what the client sent.
    QTest::addRow("references and quotes")
        << QByteArray("<newTextVector device=\"Nel&apos;varis\" name='A\"B'><oneText name='T'>"
                      "a&amp;b &#60;c&#x3E; \xc3\xa9'\"</oneText></newTextVector>")
        << QByteArray("<newTextVector device=\"Nel&apos;varis\" name=\"A&quot;B\"><oneText name=\"T\">"
                      "a&amp;b &lt;c&gt; \xc3\xa9&apos;&quot;</oneText></newTextVector>")
        << false;
    // The character reference for a line feed comes out as a space.
    QTest::addRow("line end in an attribute")
        << QByteArray("<message device='Nelvaris' message='a&#10;b'/>")
        << QByteArray("<message device=\"Nelvaris\" message=\"a b\"></message>") << false;
    // A reference's carriage return in text passes as the line end an XML
    // reader makes of a written one, so that a second pass reads the same.
    QTest::addRow("carriage return in text")
        << QByteArray("<enableBLOB device='Nelvaris'>a&#13;b</enableBLOB>")
        << QByteArray("<enableBLOB device=\"Nelvaris\">a\nb</enableBLOB>") << false;
    // A quoted '>' is written as "&gt;", so that it cannot end the tag; the '/' is kept as sent.
    QTest::addRow("quoted '>' and '/'") << QByteArray("<message device='Nelvaris' message='a > b /'/>")
                                        << QByteArray("<message device=\"Nelvaris\" message=\"a &gt; b /\"></message>")
                                        << false;
    // One byte under each limit passes; the rows of the next test at the limit itself are dropped.
    QTest::addRow("attributes as long as INDI allows")
        << "<message device='" + QByteArray(MAXINDINAME - 1, 'D') + "' message='" + QByteArray(MAXINDIMESSAGE - 1, 'M')
               + "'/>"
        << "<message device=\"" + QByteArray(MAXINDINAME - 1, 'D') + "\" message=\""
               + QByteArray(MAXINDIMESSAGE - 1, 'M') + "\"></message>"
        << false;
}

// For pieces of 0, 1 and 7 bytes: exactly one message comes out, byte for byte as expected, noted
// or not as the row says, and libindi's parser reads it without complaint.
void TestIndiInputFilter::wholeMessagesPassAsLibindiReadsThem()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, passed);
    QFETCH(bool, noted);
    for (const qsizetype piece : {0, 1, 7}) {
        const Filtered out = filter(input, piece);
        QCOMPARE(out.messages, QList<QByteArray>{passed});
        QCOMPARE(out.notes > 0, noted);
        QCOMPARE(libindiComplaint(out.messages.first()), QString());
    }
}

// Hostile inputs; the test appends kAbort to each, and only the abort may come out.
void TestIndiInputFilter::theNextMessagePassesAfterAnything_data()
{
    QTest::addColumn<QByteArray>("input");
    const QByteArray longName(20000, 'B');
    QTest::addRow("end tag of 20000 characters")
        << "<newNumberVector device='Nelvaris' name='FOCUS_SPEED'></" + longName + ">\n";
    QTest::addRow("end tag of 3000 characters")
        << "<newNumberVector device='Nelvaris' name='FOCUS_SPEED'></" + QByteArray(3000, 'B') + ">\n";
    QTest::addRow("start tag of 20000 characters") << "<" + longName + " device='Nelvaris'/>\n";
    QTest::addRow("member of 20000 characters") << "<newNumberVector device='Nelvaris' name='FOCUS_SPEED'><" + longName
                                                       + ">1</" + longName + "></newNumberVector>\n";
    QTest::addRow("misspelt end tag") << kMisspeltEnd;
    QTest::addRow("junk line of 4 MB") << QByteArray(4 << 20, 'x') + '\n';
    QTest::addRow("junk line of 10 MB") << QByteArray(10 << 20, 'x') + '\n';
    QTest::addRow("message of 4 MB") << "<newTextVector device='Nelvaris' name='T'><oneText name='X'>"
                                            + QByteArray(4 << 20, 'x') + "</oneText></newTextVector>";
    QTest::addRow("unclosed attribute of 4 MB") << "<newTextVector device='Nelvaris' name='" + QByteArray(4 << 20, 'x');
    QTest::addRow("unclosed attribute") << QByteArray("<newTextVector device='Nelvaris' name='x");
    QTest::addRow("unclosed message") << QByteArray("<newTextVector device='Nelvaris' name='x'><oneText name='X'>abc");
    QTest::addRow("unclosed tag") << QByteArray("<newTextVector device='Nelvaris");
    QTest::addRow("unclosed declaration") << QByteArray("<?xml version='1.0'");
    QTest::addRow("unknown element with content")
        << QByteArray("<frobnicate device='Nelvaris'><oneText name='X'>1</oneText></frobnicate>");
    // The length is given, so the NUL byte and the '<' after it stay in the array: 11 bytes.
    QTest::addRow("binary") << QByteArray("\x01\xff\xfe<\x80\x81>\x7f\n\0<", 11);
    QTest::addRow("getProperties without a version") << QByteArray("<getProperties/>");
    QTest::addRow("getProperties with an empty version") << QByteArray("<getProperties version=''/>");
    // The device name at MAXINDINAME, one byte above the longest that passes whole.
    QTest::addRow("device name of 64") << "<getProperties version='1.7' device='" + QByteArray(MAXINDINAME, 'N')
                                              + "'/>";
    QTest::addRow("message of 255") << "<message device='Nelvaris' message='" + QByteArray(MAXINDIMESSAGE, 'M') + "'/>";
    // 40 plus 12 two-byte characters: 64 bytes in 52 characters, dropped like the row above, so
    // the length is judged in bytes.
    QTest::addRow("long name in UTF-8") << "<getProperties version='1.7' device='" + QByteArray(40, 'N')
                                               + QByteArray(12, 'x').replace("x", "\xc3\xa9") + "'/>";
    QTest::addRow("100000 attributes") << "<message device='Nelvaris' " + QByteArray("a='1' ").repeated(100000) + "/>";
    // Never closed: the abort that follows comes after 100000 open elements.
    QTest::addRow("nested 100000 deep") << "<message>" + QByteArray("<a>").repeated(100000);
    QTest::addRow("nested three deep") << QByteArray(
        "<newTextVector device='Nelvaris' name='T'><oneText name='X'><b/></oneText></newTextVector>");
    QTest::addRow("CDATA") << QByteArray("<newTextVector device='Nelvaris' name='T'><oneText name='X'>"
                                         "<![CDATA[<x>]]></oneText></newTextVector>");
    QTest::addRow("comment within") << QByteArray(
        "<newTextVector device='Nelvaris' name='T'><!-- > --></newTextVector>");
    QTest::addRow("undeclared entity") << QByteArray("<message device='Nelvaris' message='&bogus;'/>");
    QTest::addRow("document type") << QByteArray("<!DOCTYPE x [<!ENTITY a 'aaaa'>]><message message='&a;'/>");
    QTest::addRow("control character") << QByteArray("<message device='Nelvaris' message='\x01'/>");
    QTest::addRow("repeated attribute") << QByteArray("<message device='a' device='b'/>");
    QTest::addRow("stray end tags") << QByteArray("</newSwitchVector></a b='>'>");
    // The abort follows a member tag cut off halfway.
    QTest::addRow("a message cut short by the next")
        << QByteArray("<newSwitchVector device='Nelvaris' name='X'><oneSw");
    // The abort follows an open text member, where it would read as that member's content.
    QTest::addRow("a message that holds the next")
        << QByteArray("<newTextVector device='Nelvaris' name='T'><oneText name='X'>");
}

// Each input whole, in pieces of 4096, and byte by byte, or in pieces of 65536 once the input
// reaches 100000 bytes.
void TestIndiInputFilter::theNextMessagePassesAfterAnything()
{
    QFETCH(QByteArray, input);
    for (const qsizetype piece :
         {qsizetype(0), qsizetype(4096), input.size() < 100000 ? qsizetype(1) : qsizetype(65536)}) {
        const Filtered out = filter(input + kAbort, piece);
        QCOMPARE(out.messages, QList<QByteArray>{kAbortPassed});
        QVERIFY2(out.notes > 0, "nothing was told of what was dropped");
        // However long the junk, the filter never holds more than one message's longest.
        QVERIFY2(out.mostHeld <= MessageSplitter::kLongestMessage, qPrintable(QString::number(out.mostHeld)));
    }
}

// Junk rows with their copy counts, fed in turn to one filter; the 2 MB row holds four unclosed
// messages, each cut off by the next.
void TestIndiInputFilter::junkLeavesNothingHeld_data()
{
    QTest::addColumn<QByteArray>("junk");
    QTest::addColumn<int>("copies");
    QTest::addRow("misspelt end tags") << kMisspeltEnd << 200000;
    QTest::addRow("long end tags") << "<newNumberVector device='Nelvaris' name='FOCUS_SPEED'></"
                                          + QByteArray(20000, 'B') + ">\n"
                                   << 2000;
    QTest::addRow("unclosed messages of 2 MB")
        << "<newTextVector device='Nelvaris' name='T'><oneText name='X'>" + QByteArray(2 << 20, 'x') << 4;
}

// All the copies go to the same filter; none may pass, at most 64 KiB may stay held, and the abort
// fed next must come out in that one feed.
void TestIndiInputFilter::junkLeavesNothingHeld()
{
    QFETCH(QByteArray, junk);
    QFETCH(int, copies);
    InputFilter filter;
    std::size_t passed = 0;
    for (int i = 0; i < copies; ++i)
        passed += filter.feed({junk.constData(), std::size_t(junk.size())}).messages.size();
    QCOMPARE(passed, std::size_t(0));
    // Enough for a message of INDI's usual size, and no more.
    QVERIFY2(filter.heldBytes() <= 64 * 1024, qPrintable(QString::number(filter.heldBytes())));
    // Exactly one message, so the junk left no open element that could take the abort in.
    QCOMPARE(filter.feed({kAbort.constData(), std::size_t(kAbort.size())}).messages.size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(TestIndiInputFilter)
#include "test_indi_input_filter.moc"
