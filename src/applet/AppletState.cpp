// Applet: the state text and the persistent items.
#include "applet/Applet.h"

#include <QApplication>
#include <QDebug>

#include <cmath>

#include "applet/AppletItem.h"
#include "register/Register.h"
#include "register/Variable.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool hasWhiteSpace(const QByteArray& text)
{
    for (char c : text) {
        if (isBlank(c))
            return true;
    }
    return false;
}

// Text made up only of blanks comes back empty, which both number readers below then refuse.
QByteArray withoutTrailingBlanks(const QByteArray& text)
{
    qsizetype end = text.size();
    while (end > 0 && isBlank(text.at(end - 1)))
        --end;
    return text.left(end);
}

// Strict number reading for the state text: a value with a blank or a CR
// inside it (or before it) cannot be read.
bool readUInt(const QByteArray& text, int base, quint32* out)
{
    // Qt's own conversion would accept blanks around the number and a plus sign, so these are
    // ruled out first. The output is written only on success; a value above 4294967295 fails too.
    if (text.isEmpty() || hasWhiteSpace(text) || text.startsWith('+') || text.startsWith('-'))
        return false;
    bool ok = false;
    const quint32 v = text.toUInt(&ok, base);
    if (ok)
        *out = v;
    return ok;
}

bool readDouble(const QByteArray& text, double* out)
{
    if (text.isEmpty() || hasWhiteSpace(text))
        return false;
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Qt reads "inf" and "nan" as valid doubles, so finite values are demanded separately.
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

} // namespace

// ---------------------------------------------------------------- state text

QByteArray Applet::saveState()
{
    // Writes one line per persistent, writable item, such as R:0b0101 for a register or V:1.500000
    // for a variable. Placeholders and read-only items are left out.
    QByteArray text;
    for (auto it = items.constBegin(); it != items.constEnd(); ++it) {
        const AppletItem* entry = it.value();
        if (!entry->persistent)
            continue;
        if (entry->kind == AppletItem::RegisterItem && entry->reg && !entry->reg->isReadOnly()) {
            text += it.key().toLatin1() + ":0b" + entry->reg->toBitString(true) + '\n';
        } else if (entry->kind == AppletItem::VariableItem && entry->var && !entry->var->isReadOnly()) {
            // Fixed notation with six decimals: finer detail is lost, so 0.0000004 is saved as
            // 0.000000.
            text += it.key().toLatin1() + ':' + QByteArray::number(entry->var->value(), 'f', 6) + '\n';
        }
    }
    return text;
}

// Applies the text line by line and always returns true: a line that cannot be used is skipped and
// the rest still count. The persistent flag matters only for saving; a line may name any item that
// exists.
bool Applet::loadState(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(':');
        // Exactly one colon is expected. The empty piece after the last line break has none and is
        // dropped here, as is a line with two.
        if (parts.size() != 2 || parts.at(0).isEmpty())
            continue;
        const QString name = QString::fromLatin1(parts.at(0));
        // Files written on Windows end their lines with CR LF: blanks and a
        // CR after the value belong to the line end, not to the value.
        const QByteArray value = withoutTrailingBlanks(parts.at(1));
        AppletItem* entry = items.value(name);
        if (!entry)
            continue;
        if (entry->kind == AppletItem::RegisterItem && entry->reg) {
            // Registers accept three notations: 0b101 as bits, 0x1F as hexadecimal and 31 as
            // decimal. The bits are checked before the register is touched, so a bad digit leaves
            // its value unchanged.
            if (value.startsWith("0b")) {
                const QByteArray bits = value.mid(2);
                bool valid = true;
                for (char c : bits)
                    valid = valid && (c == '0' || c == '1');
                if (!valid) {
                    qWarning().noquote() << QStringLiteral("%1: cannot read the value of %2, line skipped")
                                                .arg(objectName(), name);
                    continue;
                }
                entry->reg->setBitString(bits, true);
            } else {
                quint32 v = 0;
                const bool ok = value.startsWith("0x") ? readUInt(value.mid(2), 16, &v)
                                                       : readUInt(value, 10, &v);
                if (!ok) {
                    qWarning().noquote() << QStringLiteral("%1: cannot read the value of %2, line skipped")
                                                .arg(objectName(), name);
                    continue;
                }
                entry->reg->setUInt(v, true);
            }
        } else if (entry->kind == AppletItem::VariableItem && entry->var) {
            double v = 0;
            if (!readDouble(value, &v)) {
                qWarning().noquote() << QStringLiteral("%1: cannot read the value of %2, line skipped")
                                            .arg(objectName(), name);
                continue;
            }
            entry->var->setValue(v);
        } else {
            continue;
        }
        // Reached only when the line was applied, since every failure above continues with the
        // next line.
        emit signal_RegisterChanged(name);
    }
    // Once all lines are in, the controls are asked to refresh, an empty name is announced in
    // place of a single item, and everything is transferred in direction 0, the one writeItems
    // uses. The result of that transfer does not affect the return value.
    emit signal_updateAllControls();
    emit signal_RegisterChanged(QString());
    transfer(0, QStringLiteral("*"));
    return true;
}

// An empty text, "all" or "*" stands for every item; otherwise names joined by ';'.
QStringList Applet::itemList(const QString& names) const
{
    // "A;B" gives two names. The split keeps empty pieces, so "A;;B" gives three, the middle one
    // empty.
    if (names.isEmpty() || names == QLatin1String("all") || names == QLatin1String("*"))
        return itemNames();
    return names.split(QLatin1Char(';'));
}

bool Applet::writeItems(const QString& names)
{
    // Override cursors form a stack, so each call needs its own restore at the end. Nested calls
    // push and pop their own.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList list = itemList(names);
    bool result = true;
    for (const QString& n : list) {
        // Handles a wildcard inside a longer list, such as "A;*". A lone "*" has already been
        // expanded into the item names by itemList.
        if (n == QLatin1String("*") || n == QLatin1String("all")) {
            writeItems(n);
            continue;
        }
        // Read-only items are passed over without counting as a failure.
        if (itemReadOnly(n))
            continue;
        // Direction 0 writes and 2, in readItems, reads. A failed item brings up a message and
        // makes the result false, but the remaining items are still tried.
        const bool ok = transferGuarded(0, n);
        if (!ok)
            QMessageBox::warning(nullptr, QString(),
                                 QStringLiteral("%1 Parameter %2 fail to write").arg(objectName(), n),
                                 QMessageBox::Ok);
        result = result && ok;
    }
    QApplication::restoreOverrideCursor();
    return result;
}

bool Applet::readItems(const QString& names)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList list = itemList(names);
    bool result = true;
    for (const QString& n : list) {
        if (n == QLatin1String("*") || n == QLatin1String("all")) {
            readItems(n);
            continue;
        }
        // Unlike writing, reading includes read-only items. The controls are refreshed only after
        // a successful read, so after a failure they keep showing the old value.
        const bool ok = transferGuarded(2, n);
        if (ok)
            slot_updateControls(n);
        else
            QMessageBox::warning(nullptr, QString(),
                                 QStringLiteral("%1 Parameter %2 fail to read").arg(objectName(), n),
                                 QMessageBox::Ok);
        result = result && ok;
    }
    QApplication::restoreOverrideCursor();
    return result;
}
