/*
 * Exercises Register as a row of named bits that can be read and written by bit number, range,
 * field name or bracketed selector. Selections made with sub land in a view that shares the
 * owner's bits, so a write through a view changes the owner and raises the owner's signals. Each
 * register has one such view and refills it on the next selection, which is why the order of calls
 * matters in many cases. Other cases cover targets supplied by the caller, deletion of bits and
 * owners while views still refer to them, and computed fields that the register owns.
 */
#include <QtTest>

#include "register/Register.h"

namespace {

// A computed field that remembers what was written into it.
class RecordingVirtual : public Register::Virtual
{
public:
    // The list is borrowed, not owned, and has to outlive this object.
    explicit RecordingVirtual(QList<quint32>* log) : m_log(log) {}
    ~RecordingVirtual() override { ++destroyed; }
    void write(quint32 value) override { m_log->append(value); }
    // Counts over the whole run, so tests compare it with a value taken beforehand.
    static int destroyed;

private:
    QList<quint32>* m_log;
};
int RecordingVirtual::destroyed = 0;

} // namespace

class RegisterAccessTest : public QObject
{
    Q_OBJECT
private slots:
    void readSelector_data();
    void readSelector();
    void writeSelector_data();
    void writeSelector();
    void updateSignals_data();
    void updateSignals();
    void boundsAccess();
    void percentInNameStaysText();
    void splitField();
    void wideRegisterWholeWrite();
    void sharedView();
    void listSelection();
    void listBounds_data();
    void listBounds();
    void boundsSelection();
    void attributeSelection();
    void groupAndRangeTargets();
    void deletedBitsLeaveViews();
    void deletedOwnerLeavesTargets();
    void viewOfView();
    void virtualFields();
    void setValues();
    void connectUpdates();
};

// SpiIn: 16 bits, HB[3:0] at bits 0..3, EN at bit 4, the rest D.
static Register* makeSpiIn()
{
    // The caller owns the result. The size starts at 0 and the description supplies the 16 bits,
    // so it has to come before setUInt, which does nothing on an empty register.
    auto* r = new Register(0, "SpiIn");
    r->setDescription("HB[3:0];EN;D[11]");
    r->setUInt(0xA5C3);
    return r;
}

void RegisterAccessTest::readSelector_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<uint>("expected");
    QTest::addColumn<bool>("found");

    QTest::newRow("bracketed bit") << "SpiIn[15]" << 1u << true;
    QTest::newRow("bit 0") << "0" << 1u << true;
    QTest::newRow("bit 2") << "2" << 0u << true;
    QTest::newRow("range high first") << "15:0" << 0xA5C3u << true;
    QTest::newRow("range low first") << "0:15" << 0xA5C3u << true;
    // Bits 7 to 4 of 0xA5C3 form the digit C.
    QTest::newRow("inner range") << "SpiIn[7:4]" << 0xCu << true;
    QTest::newRow("field") << "HB" << 0x3u << true;
    // The text before the brackets is not compared with the register's name.
    QTest::newRow("bracketed field") << "X[EN]" << 0u << true;
    QTest::newRow("whole bracketed") << "SpiIn[]" << 0xA5C3u << true;
    QTest::newRow("whole empty") << "" << 0xA5C3u << true;
    // Only the last pair of brackets is read. D starts at bit 5, hence the shift.
    QTest::newRow("last brackets win") << "a[b][D]" << (0xA5C3u >> 5) << true;
    QTest::newRow("bit beyond") << "16" << 0u << false;
    QTest::newRow("range beyond") << "16:0" << 0u << false;
    // The low bound first, the high one past the end: no bits, not a 0.
    QTest::newRow("range low first, one past the end") << "0:16" << 0u << false;
    QTest::newRow("range low first, far beyond") << "SpiIn[0:40]" << 0u << false;
    QTest::newRow("huge number") << "99999999999" << 0u << false;
    // A sign makes the selector invalid; it does not count from the end.
    QTest::newRow("negative") << "-1" << 0u << false;
    QTest::newRow("blank") << " " << 0u << false;
    QTest::newRow("lone colon") << ":" << 0u << false;
    QTest::newRow("unknown name") << "NOPE" << 0u << false;
    QTest::newRow("unclosed bracket") << "SpiIn[3" << 0u << false;
}

void RegisterAccessTest::readSelector()
{
    QFETCH(QString, selector);
    QFETCH(bool, found);
    QScopedPointer<Register> r(makeSpiIn());
    // A miss reads as 0 like some hits do: the lookup itself tells them apart.
    quint32 bits = 0;
    QCOMPARE(r->findValue(selector, &bits), found);
    // The message is announced only for a miss, so a hit that logged it would not be covered, and
    // a miss that stayed silent would fail.
    if (!found)
        QTest::ignoreMessage(QtDebugMsg,
                             QStringLiteral("Register(SpiIn).value(%1):Error field not found").arg(selector).toUtf8().constData());
    QTEST(uint(r->value(selector)), "expected");
}

void RegisterAccessTest::writeSelector_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("result");
    QTest::addColumn<uint>("after");

    // A single bit takes 7 as one: 0xA5C3 becomes 0xA5C7 and the neighbours stay.
    QTest::newRow("bit set") << "SpiIn[2]" << 7u << true << 0xA5C7u;
    QTest::newRow("bit clear") << "0" << 0u << true << 0xA5C2u;
    QTest::newRow("range") << "7:4" << 0x3u << true << 0xA533u;
    // Only as many low bits as the range holds are used, so 0xFF writes F and bit 4 stays 0.
    QTest::newRow("range takes low bits") << "3:0" << 0xFFu << true << 0xA5CFu;
    QTest::newRow("field") << "HB" << 0x5u << true << 0xA5C5u;
    // Bits of the value beyond the 16 of the register are dropped.
    QTest::newRow("whole") << "[]" << 0x1FFFFu << true << 0xFFFFu;
    QTest::newRow("bit beyond") << "16" << 1u << false << 0xA5C3u;
    // A range that is only partly inside writes nothing, not even its valid bits.
    QTest::newRow("range beyond") << "16:3" << 1u << false << 0xA5C3u;
    QTest::newRow("name unknown") << "R[NOPE]" << 1u << false << 0xA5C3u;
    QTest::newRow("sign") << "+3" << 1u << false << 0xA5C3u;
}

void RegisterAccessTest::writeSelector()
{
    QFETCH(QString, selector);
    QFETCH(uint, value);
    QFETCH(bool, result);
    QScopedPointer<Register> r(makeSpiIn());
    if (!result) {
        // A bad range logs twice, once from the overload with bounds and once from the one with
        // the selector. The text holds 16 and 3 because 16:3 is the only failing range in the
        // table.
        if (selector.contains(':'))
            QTest::ignoreMessage(QtDebugMsg, "Register(SpiIn).setValue(16,3):Error setValue out of range");
        QTest::ignoreMessage(QtDebugMsg, QStringLiteral("Register(SpiIn).setValue(%1):Error setValue field not found")
                                             .arg(selector).toUtf8().constData());
    }
    QCOMPARE(r->setValue(selector, value), result);
    QTEST(uint(r->toUInt()), "after");
}

void RegisterAccessTest::updateSignals_data()
{
    // For names, ranges and the whole register, mode 0 sends signal_updateSet on each write and
    // mode 1 only when the value differs; the rows with modes 2 and 5 send none. The changed
    // signal comes once per write in each row.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("updates");
    QTest::addColumn<int>("changes");

    // Initial value 0xA5C3: HB = 3, EN = 0.
    QTest::newRow("mode 0 name unchanged") << 0 << "HB" << 3u << 1 << 1;
    QTest::newRow("mode 1 name unchanged") << 1 << "HB" << 3u << 0 << 1;
    QTest::newRow("mode 1 name changed") << 1 << "SpiIn[EN]" << 1u << 1 << 1;
    QTest::newRow("mode 2 name changed") << 2 << "EN" << 1u << 0 << 1;
    // Writing by bit number sends no update signal even though bit 3 goes from 0 to 1.
    QTest::newRow("mode 0 bit number") << 0 << "3" << 1u << 0 << 1;
    QTest::newRow("mode 1 bit number") << 1 << "3" << 1u << 0 << 1;
    QTest::newRow("mode 0 range unchanged") << 0 << "1:0" << 3u << 1 << 1;
    QTest::newRow("mode 1 range unchanged") << 1 << "1:0" << 3u << 0 << 1;
    QTest::newRow("mode 1 range changed") << 1 << "0:1" << 0u << 1 << 1;
    QTest::newRow("mode 1 whole changed") << 1 << "" << 0u << 1 << 1;
    QTest::newRow("mode 1 whole unchanged") << 1 << "" << 0xA5C3u << 0 << 1;
    QTest::newRow("mode 5 whole changed") << 5 << "" << 0u << 0 << 1;
}

void RegisterAccessTest::updateSignals()
{
    QFETCH(int, mode);
    QFETCH(QString, selector);
    QFETCH(uint, value);
    QScopedPointer<Register> r(makeSpiIn());
    r->setUpdateMode(mode);
    // The spies are created after makeSpiIn has set its value, so that first write is not counted.
    QSignalSpy updates(r.data(), &Register::signal_updateSet);
    QSignalSpy changes(r.data(), &Register::changed);
    QVERIFY(r->setValue(selector, value));
    QTEST(int(updates.count()), "updates");
    QTEST(int(changes.count()), "changes");
    // The signal carries the register's name, not the selector, even if only a field was written.
    for (const QList<QVariant>& args : updates)
        QCOMPARE(args.at(0).toString(), QString("SpiIn"));
}

void RegisterAccessTest::boundsAccess()
{
    Register r(8, "B");
    QSignalSpy updates(&r, &Register::signal_updateSet);
    // The bounds may come in either order: four ones at bits 2 to 5 give 0x3C.
    QVERIFY(r.setValue(2, 5, 0xF));
    QCOMPARE(r.toUInt(), 0x3Cu);
    QCOMPARE(r.bits(5, 2), 0xFu);
    QCOMPARE(r.bits(2, 5), 0xFu);
    // One bound outside makes the whole result 0, although bit 7 exists.
    QCOMPARE(r.bits(7, 8), 0u);
    QCOMPARE(r.bits(-1, 3), 0u);
    QCOMPARE(updates.count(), 1);
    QTest::ignoreMessage(QtDebugMsg, "Register(B).setValue(9,0):Error setValue out of range");
    QVERIFY(!r.setValue(9, 0, 1));
    QTest::ignoreMessage(QtDebugMsg, "Register(B).setValue(0,-1):Error setValue out of range");
    QVERIFY(!r.setValue(0, -1, 1));
    QCOMPARE(r.toUInt(), 0x3Cu);
    // The two refused writes sent no update.
    QCOMPARE(updates.count(), 1);
    QVERIFY(r.bitValue(2));
    QVERIFY(!r.bitValue(8));
    QVERIFY(!r.bitValue(-1));
    QCOMPARE(r.toUInt(false), 0x3Cu);   // symmetric pattern
    // With false the bit order is reversed, so the lowest bit of the value lands in bit 7.
    r.setUInt(0x01, false);
    QCOMPARE(r.toUInt(), 0x80u);
    QTest::ignoreMessage(QtDebugMsg, "Register(B).setBit(8): - error bit");
    QVERIFY(!r.setBit(8, true));
    QTest::ignoreMessage(QtDebugMsg, "Register(B).setBit() - error");
    QVERIFY(!r.setBit(QString(), true));
    // The name _ reaches bit 0 here, turning 0x80 into 0x81.
    QVERIFY(r.setBit("_", true));
    QCOMPARE(r.toUInt(), 0x81u);

    Register empty(0, "E");
    QTest::ignoreMessage(QtDebugMsg, "Register(E).setUInt(): Is empty ");
    empty.setUInt(5);
    QCOMPARE(empty.toUInt(), 0u);

    // More than 32 bits in a range: only the value's 32 bits are written.
    Register wide(40, "W");
    // Fills the top byte first, so that the next write would show if it touched bits 32 to 39.
    wide.setValue(39, 32, 0xFF);
    QVERIFY(wide.setValue(39, 0, 0xFFFFFFFF));
    QCOMPARE(wide.bits(39, 32), 0xFFu);
    // Reading 40 bits returns the lowest 32.
    QCOMPARE(wide.bits(0, 39), 0xFFFFFFFFu);
}

void RegisterAccessTest::percentInNameStaysText()
{
    // A name that contains %1 shows whether messages are put together safely: with chained arg
    // calls, the numbers would be filled into the name instead of their own place.
    Register r(8, "R%1");
    QTest::ignoreMessage(QtDebugMsg, "Register(R%1).setValue(9,0):Error setValue out of range");
    QVERIFY(!r.setValue(9, 0, 1));
    QTest::ignoreMessage(QtDebugMsg, "Register(R%1).setBit(8): - error bit");
    QVERIFY(!r.setBit(8, true));
    QTest::ignoreMessage(QtWarningMsg, "Register(R%1).sub(9,9) - can't find msb, lsb");
    // A failed selection still returns a view to call, only an empty one.
    QVERIFY(r.sub(9, 9)->isEmpty());
}

void RegisterAccessTest::splitField()
{
    Register r(0, "R");
    // OVLO owns bit 0 and bit 16, with the 15 bits of X between them.
    QVERIFY(r.setDescription("OVLO;X[15];OVLO"));
    r.setValue(16, 16, 1);
    r.setValue(0, 0, 1);
    // The scattered bits are packed in register order: bit 0 gives 1, bit 16 gives 2.
    QCOMPARE(r.value("OVLO"), 3u);
    // Writing unpacks the same way, so 1 sets bit 0 and clears bit 16.
    QVERIFY(r.setValue("OVLO", 1));
    QVERIFY(r.bitValue(0));
    QVERIFY(!r.bitValue(16));
}

void RegisterAccessTest::wideRegisterWholeWrite()
{
    Register r(40, "W");
    r.setValue(39, 32, 0xAB);
    // Only bits 0 to 31 are replaced; 0xAB in the top byte stays.
    QVERIFY(r.setValue("", 0x12345678));
    QCOMPARE(r.bits(31, 0), 0x12345678u);
    QCOMPARE(r.bits(39, 32), 0xABu);
    QCOMPARE(r.toUInt(true), 0x12345678u);

    Register s(16, "S");
    QVERIFY(s.setValue("", 0xFFFFF));
    QCOMPARE(s.toUInt(), 0xFFFFu);
}

void RegisterAccessTest::sharedView()
{
    Register r(0, "R");
    // The number after the equals sign is the starting value of the field: A is 3, B is 5.
    QVERIFY(r.setDescription("A[2]=3;B[3]=5"));
    Register* a = r.sub("A");
    QCOMPARE(a->size(), 2);
    QVERIFY(a->isSub());
    QCOMPARE(a->objectName(), QString("SubRegister.R"));
    QCOMPARE(a->name(), QString("R"));
    Register* b = r.sub("B");
    // Both calls return the same object, so a now shows B as well. A pointer from sub is good only
    // until the next selection on that register.
    QCOMPARE(a, b);
    QCOMPARE(a->size(), 3);
    QCOMPARE(a->toUInt(), 5u);
    r.sub("A");
    // Reading by name selects into the shared view too, which is why a shows B afterwards.
    r.value("B");
    QCOMPARE(a->toUInt(), 5u);
    QCOMPARE(a->fieldAt(0), r.fieldAt(2));

    // Writes through the view are the owner's writes.
    QSignalSpy updates(&r, &Register::signal_updateSet);
    QSignalSpy changes(&r, &Register::changed);
    a->setUInt(2);
    QCOMPARE(r.value("B"), 2u);
    QCOMPARE(updates.count(), 1);
    QCOMPARE(changes.count(), 1);
    // The view has no mode of its own here; it follows the owner, also when that changes later.
    QCOMPARE(a->updateMode(), r.updateMode());
    r.setUpdateMode(0);
    QCOMPARE(a->updateMode(), 0);

    QTest::ignoreMessage(QtDebugMsg, "Register(R).sub(\"Q\") - can't find field");
    QVERIFY(r.sub("Q")->isEmpty());
    // Removing a bit from a view leaves it with its owner.
    Register* v = r.sub("A");
    // On a view this drops only the reference, so the owner keeps all 5 bits.
    v->removeField(v->fieldAt(0));
    QCOMPARE(v->size(), 1);
    QCOMPARE(r.size(), 5);
}

void RegisterAccessTest::listSelection()
{
    Register r(0, "R");
    r.insertField(new RegisterField("A"));
    r.insertField(new RegisterField("3"));
    r.insertField(new RegisterField(""));
    r.insertField(new RegisterField("B"));
    // A plain text is tried as a name first, so 3 finds the field called 3 at bit 1.
    QCOMPARE(r.sub("3")->fields(), (QList<RegisterField*>{r.fieldAt(1)}));
    // The semicolon makes it a list, where 3 means bit number 3 and the empty item finds the field
    // with the empty name. The result keeps the order of the items.
    QCOMPARE(r.sub("3;")->fields(), (QList<RegisterField*>{r.fieldAt(3), r.fieldAt(2)}));
    // The range gives 3 bits, B and 1 one each. Bit 1 is included twice, since duplicates are
    // kept.
    QCOMPARE(r.sub(QStringList{"2:0", "B", "1"})->size(), 5);
    // The register has bits 0 to 3, so 5:2 is cut to 2 and 3 and returned in ascending order.
    QCOMPARE(r.sub(QStringList{"5:2"})->fields(), (QList<RegisterField*>{r.fieldAt(2), r.fieldAt(3)}));
    QTest::ignoreMessage(QtDebugMsg, "Register(R).sub(\"99999999999;9\") - can't find field");
    QVERIFY(r.sub("99999999999;9")->isEmpty());
}

void RegisterAccessTest::listBounds_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    // An upper bound too large for an integer is cut to the last bit: 5 to 15 makes 11 bits.
    QTest::newRow("upper bound beyond 64 bits") << "5:99999999999999999999" << 5 << 11;
    QTest::newRow("bounds swapped") << "99999999999999999999:5" << 5 << 11;
    QTest::newRow("upper bound beyond the register") << "5:99" << 5 << 11;
    // Cutting needs at least one bound inside the register; with both beyond bit 15 nothing is
    // selected.
    QTest::newRow("both beyond") << "99999999999999999999:17" << -1 << 0;
    // A single number is not cut to the last bit as a range bound is.
    QTest::newRow("single bit beyond 64 bits") << "99999999999999999999" << -1 << 0;
    QTest::newRow("single bit") << "15" << 15 << 1;
}

void RegisterAccessTest::listBounds()
{
    QFETCH(QString, item);
    QFETCH(int, first);
    QFETCH(int, count);
    Register r(16, "R");
    if (count == 0)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Register(R).sub(\"%1\") - can't find field").arg(item)));
    Register* v = r.sub(QStringList{item});
    QCOMPARE(v->size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(v->fieldAt(i), r.fieldAt(first + i));
}

void RegisterAccessTest::boundsSelection()
{
    Register r(8, "R");
    // A bound past the end is cut, leaving bits 2 to 7, whereas a negative one below empties the
    // selection.
    QCOMPARE(r.sub(100, 2)->size(), 6);
    QCOMPARE(r.sub(2, 100)->fieldAt(0), r.fieldAt(2));
    QCOMPARE(r.sub(3, 3)->size(), 1);
    QTest::ignoreMessage(QtWarningMsg, "Register(R).sub(-1,2) - can't find msb, lsb");
    QVERIFY(r.sub(-1, 2)->isEmpty());
    QTest::ignoreMessage(QtWarningMsg, "Register(R).sub(9,8) - can't find msb, lsb");
    QVERIFY(r.sub(9, 8)->isEmpty());
}

void RegisterAccessTest::attributeSelection()
{
    Register r(0, "R");
    QVERIFY(r.setDescription("@field=A[2] @grp=x;@field=B @grp=y;@field=C[2] @grp=x;@field=D"));
    QCOMPARE(r.subByAttribute("grp", "x")->size(), 4);
    // The order of the values decides, not the order in the register: B first, then the four bits
    // of A and C.
    Register* v = r.subByAttribute("grp", QStringList{"y", "x"});
    QCOMPARE(v->fieldAt(0)->name(), QString("B"));
    QCOMPARE(v->size(), 5);
    // A bit without the key counts as having the empty text.
    QCOMPARE(r.subByAttribute("grp", QString())->fieldAt(0)->name(), QString("D"));
}

void RegisterAccessTest::groupAndRangeTargets()
{
    Register r(0, "R");
    QVERIFY(r.setDescription("A[2];B[3];C"));
    Register target(0, "T");
    target.setDescription("OWN[4]");
    // The groups are numbered from 0 in the order of the description, so 1 is B at bits 2 to 4.
    // The target loses its own four bits and becomes a view of r.
    r.subByGroup(&target, 1);
    QVERIFY(target.isSub());
    QCOMPARE(target.owner(), &r);
    QCOMPARE(target.size(), 3);
    QCOMPARE(target.fieldAt(0), r.fieldAt(2));
    QSignalSpy updates(&r, &Register::signal_updateSet);
    target.setUInt(7);
    QCOMPARE(r.value("B"), 7u);
    QCOMPARE(updates.count(), 1);

    // The end is cut to the last bit, which leaves bits 1 to 5.
    r.subByRange(&target, 1, 100);
    QCOMPARE(target.size(), 5);
    // An end of -1 also stands for the last bit.
    r.subByRange(&target, 1, -1);
    QCOMPARE(target.size(), 5);
    // Unlike sub with two bounds, a range that runs backwards is not swapped but gives an empty
    // target.
    r.subByRange(&target, 4, 2);
    QCOMPARE(target.size(), 0);
    r.subByRange(&target, -1, 2);
    QCOMPARE(target.size(), 0);

    // Selecting into the register itself would delete the bits it selects.
    r.subByGroup(&r, 0);
    QCOMPARE(r.size(), 6);
    QVERIFY(!r.isSub());
    // A null target is accepted and ignored.
    r.subByGroup(nullptr, 0);
}

void RegisterAccessTest::deletedBitsLeaveViews()
{
    Register r(0, "R");
    QVERIFY(r.setDescription("A[2];B[2]"));
    Register* view = r.sub("B");
    Register target;
    r.subByGroup(&target, 1);
    RegisterField* doomed = r.fieldAt(2);
    // Deletes the bit, so it has to vanish from the register's own view and from the outside
    // target. From here on doomed may only be compared, not dereferenced.
    r.removeField(doomed);
    QCOMPARE(view->size(), 1);
    QCOMPARE(target.size(), 1);
    QVERIFY(!view->fields().contains(doomed));
    QVERIFY(!target.fields().contains(doomed));
    // Writing through both would reach the deleted bit if either still held it.
    view->setUInt(1);
    target.setUInt(0);
    r.clear();
    QCOMPARE(view->size(), 0);
    QCOMPARE(target.size(), 0);

    // Another register's view used as a target still forgets that register's bits.
    Register x(0, "X");
    x.setDescription("A[2]");
    Register* xView = x.sub("A");
    Register y(0, "Y");
    y.setDescription("B");
    y.subByGroup(xView, 0);
    // Being used as a target hands the view to another owner.
    QCOMPARE(xView->owner(), &y);
    // Puts bits of x back into the view that y had taken over. The removal below must still find
    // them there, or the view would keep a dangling pointer.
    x.sub("A");
    RegisterField* gone = x.fieldAt(0);
    x.removeField(gone);
    QVERIFY(!xView->fields().contains(gone));
}

void RegisterAccessTest::deletedOwnerLeavesTargets()
{
    // Declared outside the block so that it outlives the owner whose bits it refers to.
    Register target;
    {
        Register owner(0, "O");
        owner.setDescription("A[4]");
        owner.subByRange(&target, 0, 3);
        QCOMPARE(target.size(), 4);
    }
    QCOMPARE(target.size(), 0);
    QCOMPARE(target.owner(), nullptr);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("setUInt\\(\\): Is empty"));
    // The emptied target no longer refers to the deleted owner, so the write only logs its
    // message.
    target.setUInt(3);
    // Without an owner the mode reads as 1.
    QCOMPARE(target.updateMode(), 1);

    // A target deleted before its owner leaves nothing behind either.
    Register owner(0, "O");
    owner.setDescription("A[4]");
    {
        Register shortLived;
        owner.subByGroup(&shortLived, 0);
    }
    // Removing a bit informs the targets that refer to it; the one already destroyed must no
    // longer be among them.
    owner.removeField(owner.fieldAt(0));
    QCOMPARE(owner.size(), 3);
}

void RegisterAccessTest::viewOfView()
{
    Register r(0, "R");
    QVERIFY(r.setDescription("A[2];B[2]"));
    Register* view = r.sub(3, 0);
    // A view has its own view for further selections. Reusing the outer one would overwrite the
    // bits being searched.
    Register* inner = view->sub("B");
    QVERIFY(inner != view);
    QCOMPARE(view->size(), 4);   // the outer view stays intact
    QCOMPARE(inner->size(), 2);
    QSignalSpy updates(&r, &Register::signal_updateSet);
    QSignalSpy changes(&r, &Register::changed);
    // The write passes through two levels, yet the register reports it once.
    inner->setUInt(3);
    QCOMPARE(r.bits(3, 2), 3u);   // value("B") would refill the outer view
    QCOMPARE(updates.count(), 1);
    QCOMPARE(changes.count(), 1);
    // Removal reaches both levels: the inner view falls from 2 bits to 1, the outer from 4 to 3.
    r.removeField(r.fieldAt(3));
    QCOMPARE(inner->size(), 1);
    QCOMPARE(view->size(), 3);
    QTest::ignoreMessage(QtDebugMsg, "subRegister(R).sub(\"Z\") - can't find field");
    QVERIFY(view->sub("Z")->isEmpty());
}

void RegisterAccessTest::virtualFields()
{
    // Declared before the register, so it is destroyed after it and the computed field's pointer
    // stays valid.
    QList<quint32> writes;
    Register r(0, "R");
    QVERIFY(r.setDescription("A[4]"));
    auto* v = new RecordingVirtual(&writes);
    // A name already used by real bits, an empty name and a null object are refused. A refused
    // object is not deleted, which is why v can still be added below.
    QVERIFY(!r.addVirtual("A", "clash", v));
    QVERIFY(!r.addVirtual(QString(), "x", v));
    QVERIFY(!r.addVirtual("V", "x", nullptr));
    QSignalSpy changes(&r, &Register::changed);
    // Success gives the object to the register, which fills in its owner and description and sends
    // changed once.
    QVERIFY(r.addVirtual("V", "virtual one", v));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(v->owner, &r);
    QCOMPARE(v->description, QString("virtual one"));
    QCOMPARE(r.virtualField("V"), v);

    QSignalSpy updates(&r, &Register::signal_updateSet);
    QVERIFY(r.setValue("R[V]", 5));
    QCOMPARE(writes, QList<quint32>{5});
    QCOMPARE(r.value("V"), 5u);
    QCOMPARE(updates.count(), 1);
    // Setting an equal value still returns true; the return value tells whether the name exists,
    // not whether anything changed.
    QVERIFY(r.setVirtual("V", 5));      // mode 1: same value, no update
    QCOMPARE(updates.count(), 1);
    r.setUpdateMode(0);
    QVERIFY(r.setVirtual("V", 5));
    QCOMPARE(updates.count(), 2);
    QVERIFY(!r.setVirtual("W", 1));
    // No "can't find" message for a virtual name.
    QVERIFY(r.sub("V")->isEmpty());

    const int before = RecordingVirtual::destroyed;
    // Adding under an existing computed name replaces the field and deletes the old object, so v
    // must not be used after this line.
    QVERIFY(r.addVirtual("V", "replacement", new RecordingVirtual(&writes)));
    QCOMPARE(RecordingVirtual::destroyed, before + 1);
    r.clear();
    // Clearing the register deletes the replacement as well.
    QCOMPARE(RecordingVirtual::destroyed, before + 2);
}

void RegisterAccessTest::setValues()
{
    Register r(0, "R");
    QVERIFY(r.setDescription("A[4];B[4]"));
    // Returns false because C and x=y=z are no valid pairs, but the valid pairs are written all
    // the same. Callers cannot take false to mean that nothing changed.
    QVERIFY(!r.setValues("A=3;;B=10;C;x=y=z", ";", "="));
    QCOMPARE(r.value("A"), 3u);
    QCOMPARE(r.value("B"), 10u);
    // An empty item separator is refused.
    QVERIFY(!r.setValues("A=1", "", "="));
}

void RegisterAccessTest::connectUpdates()
{
    Register r(0, "R");
    QVERIFY(r.setDescription("A"));
    // The view is created only when needed; connectUpdates is the first call here that needs it.
    QVERIFY(r.view() == nullptr);
    QObject receiver;
    QSignalSpy probe(&r, &Register::signal_updateSet);
    r.connectUpdates(&receiver, SLOT(deleteLater()), SLOT(deleteLater()));
    r.connectUpdates(&receiver, SLOT(deleteLater()), SLOT(deleteLater()));
    QVERIFY(r.view() != nullptr);
    // As a child of the register, the view is deleted along with it.
    QCOMPARE(r.view()->parent(), &r);
    // The view inherits the blocking of its owner.
    Register blocked(1, "B");
    blocked.blockSignals(true);
    // The view is first made here, after the blocking was set, and takes it over at creation.
    QVERIFY(blocked.sub(0, 0)->signalsBlocked());
    QVERIFY(blocked.blockSignalsRecursive(false));
    // The recursive form also unblocks a view that already exists.
    QVERIFY(!blocked.view()->signalsBlocked());
}

QTEST_GUILESS_MAIN(RegisterAccessTest)
#include "RegisterAccessTest.moc"
