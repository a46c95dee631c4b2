/*
 * Fills a grid with check boxes, one per bit. A register or a parsed field text is reduced to a
 * name and a bit range, which addRange walks downwards while addBit picks each cell from the
 * layout mode and the number of boxes. Set the mode before adding, since boxes already placed do
 * not move.
 */
#include "controls/BitBox.h"

#include <QDebug>
#include <QGridLayout>

#include "controls/CheckBox.h"
#include "register/FieldSpec.h"
#include "register/Register.h"

namespace CustomControls {

BitBox::BitBox(QWidget* parent)
    : QFrame(parent)
{
    m_grid = new QGridLayout(this);
}

BitBox::~BitBox() = default;

void BitBox::setLayoutMode(int mode)
{
    m_layoutMode = mode;
}

void BitBox::clear()
{
    while (!m_boxes.isEmpty()) {
        CheckBox* box = m_boxes.takeFirst();
        m_grid->removeWidget(box);
        delete box;
    }
}

void BitBox::addBit(const QString& objectName)
{
    auto* box = new CheckBox(this);
    box->setObjectName(objectName);
    m_boxes.append(box);
    const int n = m_boxes.size();
    const int k = n - 1;
    int row = 0;
    int column = 0;
    switch (m_layoutMode) {
    // n counts the new box, so a single row starts at column 1. In rows of eight the tenth box has
    // k = 9 and lands in row 1, column 1.
    case Row: column = n; break;
    case Column: row = n; break;
    case Rows8: row = k / 8; column = k % 8; break;
    case Rows16: row = k / 16; column = k % 16; break;
    default: break;
    }
    m_grid->addWidget(box, row, column);
}

void BitBox::addRange(const QString& name, int high, int low)
{
    // A register holds at most Register::MaxBits bits; a wider range is no
    // register's and would only make the program hang on widgets.
    if (qint64(high) - qint64(low) >= Register::MaxBits) {
        qWarning().noquote() << QStringLiteral("BitBox: range %1[%2:%3] is too wide").arg(name, QString::number(high), QString::number(low));
        return;
    }
    for (int i = high; i >= low; --i)
        addBit(QStringLiteral("cb%1_%2").arg(name, QString::number(i)));
}

void BitBox::addRegister(Register* reg)
{
    if (!reg || reg->size() == 0)
        return;
    addRange(reg->name(), reg->size() - 1, 0);
}

void BitBox::addFieldSpec(const QString& text)
{
    const QByteArray latin1 = text.toLatin1();
    FieldSpec spec;
    if (!spec.parse(latin1.constData()) || !spec.isValid())
        return;
    // addRange counts down, so the bounds are ordered first; either order in the text gives the
    // same boxes.
    addRange(QString::fromLatin1(spec.name()), qMax(spec.low(), spec.high()), qMin(spec.low(), spec.high()));
}

} // namespace CustomControls
