/*
 * Drives the register, field, variable and list classes with pseudo-random text and calls, then
 * checks rules that must hold whatever came in, such as size limits, group order and pointer
 * ownership, instead of exact results. Each test slot builds its own Generator from a fixed seed,
 * so its inputs don't depend on which other slots ran. The helpers draw from that generator by
 * reference, so one added or dropped draw shifts all later inputs of the slot.
 */
#include <QtTest>

#include "register/FieldSpec.h"
#include "register/KeyValueList.h"
#include "register/Register.h"
#include "register/Variable.h"
#include "register/VariableTransfer.h"

namespace {

// xorshift64*: the same sequence on every run and platform.
class Generator
{
public:
    // A state of 0 would stay 0 through the shifts and XORs in next(), so seed 0 is replaced by 1.
    explicit Generator(quint64 seed) : m_state(seed ? seed : 1) {}
    quint64 next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 2685821657736338717ull;
    }
    // Gives 0 to n - 1. For n <= 0 it returns 0 without a draw, so the generator's state doesn't
    // move.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    quint64 m_state;
};

const char* const pieces[] = {
    "A", "B", "EN", "MODE", "HBEN1", "_", "x1", "3", "[", "]", ":", "=", "#", "$", "@", ";", " ",
    "0x", "0X", "-", "+", "register", "field", "name", "bit", "value", "descr", "readonly", "ADD",
    "DATA", "\t", "\n", "ff", "Z9", "..", "[]", "[3:0]", "[HB]", "=$0x5", "#comment", "@field=",
};

// Mostly 0 to 39, near real bit positions. About 5% range up to 3999999999, past the signed 32-bit
// limit.
QString randomNumber(Generator& g)
{
    if (g.chance(5))
        return QString::number(g.next() % 4000000000ull);
    if (g.chance(2))
        return QString::number(g.below(120000));
    return QString::number(g.below(40));
}

// Joins 1 to maxPieces pieces, so the text is never empty. Of 20 kinds, 0-11 take an entry of
// pieces, 12-16 a number, and the last three one special or printable character each.
QString randomText(Generator& g, int maxPieces)
{
    QString text;
    const int count = g.below(maxPieces) + 1;
    for (int i = 0; i < count; ++i) {
        const int kind = g.below(20);
        if (kind < 12)
            text += QString::fromLatin1(pieces[g.below(int(sizeof pieces / sizeof *pieces))]);
        else if (kind < 17)
            text += randomNumber(g);
        else if (kind < 18)
            text += QChar(0x20AC);         // outside Latin-1
        else if (kind < 19)
            text += QChar(char16_t(0));    // an embedded zero
        else
            text += QChar(char16_t(0x21 + g.below(0x5E)));
    }
    return text;
}

// Numeric selectors can run past the end: with 8 bits, below(11) gives 0 to 10. Case 2 takes the
// name of an existing field, or an empty string when there is none.
QString randomSelector(Generator& g, const Register& r)
{
    switch (g.below(6)) {
    case 0: return QString::number(g.below(r.size() + 3));
    case 1: return QStringLiteral("%1:%2").arg(g.below(r.size() + 3)).arg(g.below(r.size() + 3));
    case 2: return r.isEmpty() ? QString() : r.fieldAt(g.below(r.size()))->name();
    case 3: return QStringLiteral("R[%1]").arg(randomText(g, 3));
    case 4: return QString();
    default: return randomText(g, 4);
    }
}

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Every bit a view or target holds is a live bit of its owner.
bool pointsIntoOwner(const Register& view, const QSet<RegisterField*>& live)
{
    // Compares addresses without reading through them, so a pointer to a deleted field is reported
    // instead of followed.
    for (RegisterField* f : view.fields()) {
        if (!live.contains(f))
            return false;
    }
    return true;
}

} // namespace

class RegisterFuzzTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_previous = qInstallMessageHandler(quiet); }
    void cleanupTestCase() { qInstallMessageHandler(m_previous); }
    void fieldSpecs();
    void descriptionsAndAccess();
    void variablesAndLists();

private:
    QtMessageHandler m_previous = nullptr;
};

void RegisterFuzzTest::fieldSpecs()
{
    Generator g(0x5EED0001);
    for (int round = 0; round < 4000; ++round) {
        QByteArray text = randomText(g, 12).toLatin1();
        // About 3% of the rounds append up to 1499 characters, to strain the fixed-size token
        // buffers checked below.
        if (g.chance(3))
            text += QByteArray(g.below(1500), 'q');
        FieldSpec spec;
        if (spec.parse(text.constData())) {
            QVERIFY(spec.low() <= spec.high());
            for (int t = 0; t < FieldSpec::TokenCount; ++t)
                QVERIFY(qstrlen(spec.token(t)) < size_t(FieldSpec::TokenBufferSize));
        }
    }
}

void RegisterFuzzTest::descriptionsAndAccess()
{
    Generator g(0x5EED0002);
    for (int round = 0; round < 3000; ++round) {
        Register r(0, "R", g.below(8));
        r.setUpdateMode(g.below(3));
        const bool parsed = r.setDescription(randomText(g, 16));
        Q_UNUSED(parsed);
        QVERIFY(r.size() <= Register::MaxBits);
        int previousGroup = -1;
        for (RegisterField* f : r.fields()) {
            QVERIFY(f->group() >= previousGroup);
            previousGroup = f->group();
        }
        QVERIFY(r.fieldNames().size() <= r.size());
        const QByteArray bits = r.toBitString(true);
        QCOMPARE(int(bits.size()), r.size());
        for (char c : bits)
            QVERIFY(c == '0' || c == '1');

        QSignalSpy updates(&r, &Register::signal_updateSet);
        // Lives through all steps, so bits put in by subByGroup() or subByRange() are still
        // checked after a later removeField().
        Register target;
        QSet<RegisterField*> live;
        int liveSize = -1;
        for (int step = 0; step < 12; ++step) {
            const QString selector = randomSelector(g, r);
            switch (g.below(12)) {
            case 0: r.value(selector); break;
            case 1: r.setValue(selector, quint32(g.next())); break;
            // The result is used without a null test, so sub() has to return a register even for a
            // selector that matches nothing.
            case 2: r.sub(selector)->setUInt(quint32(g.next()), g.chance(50)); break;
            // With 8 bits both bounds run from -2 to 9, so they can miss either end or come
            // reversed.
            case 3: r.sub(g.below(r.size() + 4) - 2, g.below(r.size() + 4) - 2)->toUInt(); break;
            case 4: r.subByGroup(&target, g.below(r.maxGroup() + 2)); break;
            case 5: r.subByRange(&target, g.below(r.size() + 2) - 1, g.below(r.size() + 2) - 1); break;
            case 6:
                if (!r.isEmpty())
                    r.removeField(r.fieldAt(g.below(r.size())));
                break;
            case 7: r.format(randomText(g, 6), g.chance(50), g.chance(50), g.chance(50)); break;
            case 8: r.setBytes(QByteArray(g.below(6), char(g.next())), g.below(50) - 1, g.below(5), g.chance(50)); break;
            case 9: r.shiftUp(g.below(3) ? g.below(40) : INT_MAX, g.chance(50)); break;
            case 10: r.crc(1 + g.below(16), quint32(g.next()), quint32(g.next()), g.chance(50)); break;
            default: r.setBitString(randomText(g, 3).toLatin1(), g.chance(50)); break;
            }
            // Rebuilt when the bit count changes, as after a removal; the start value -1 forces it
            // on the first step. It has to come before the checks below, or they would still
            // accept a removed field.
            if (liveSize != r.size()) {
                live = QSet<RegisterField*>(r.fields().cbegin(), r.fields().cend());
                liveSize = r.size();
            }
            if (r.view())
                QVERIFY(pointsIntoOwner(*r.view(), live));
            QVERIFY(pointsIntoOwner(target, live));
        }
        QVERIFY(r.toBitString(false).size() == r.size());
    }
}

void RegisterFuzzTest::variablesAndLists()
{
    Generator g(0x5EED0003);
    for (int round = 0; round < 3000; ++round) {
        Variable v;
        v.parseDescription(randomText(g, 12));
        // Values reach about 9.2e12 either way, far beyond int, so an Integer variable has to
        // saturate in its typed text.
        v.setValue(double(qint64(g.next())) / 1e6);
        const QString typed = Variable::toTypedText(v);
        const Variable back = Variable::fromTypedText(typed);
        if (typed.size() > 1)   // "s" alone (no bytes) reads back as unset
            QCOMPARE(back.type(), v.type());
        VariableTransfer t(randomText(g, 8));
        // Each pair is stored once per direction, so an odd count would mean half a pair.
        QVERIFY(t.entryCount() % 2 == 0);
        t.translate(g.chance(50), back);
        v.setTranslated(randomText(g, 2));
        v.translatedText();
        KeyValueList list(randomText(g, 10));
        for (const QString& key : list.keys()) {
            QByteArray b;
            list.valueBytes(key, &b);
            int i = 0;
            list.valueInt(key, &i);
            bool flag = false;
            list.valueBool(key, &flag);
        }
    }
}

QTEST_GUILESS_MAIN(RegisterFuzzTest)
#include "RegisterFuzzTest.moc"
