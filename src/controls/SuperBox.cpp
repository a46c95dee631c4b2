/*
 * Shows each bit of a register as a small numbered label with a check box, placed by hand instead
 * of by a Qt layout. setRegister appends rows through addRow and then calls layoutRows, which
 * reads the settings again, works out columns and lines from the current row count and sets the
 * geometry. m_rows holds the rows in bit order, and their index decides both their number and
 * their place. Marks are a highlight kept in the check boxes, set by a right click or by
 * markMatches.
 */
#include "controls/SuperBox.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>

#include "platform/SettingsFile.h"
#include "register/Register.h"
#include "register/RegisterField.h"

namespace CustomControls {

namespace {

// In the INI file these stand in the section [CONTROLS], since QSettings takes the part before the
// first slash as the section.
const char* const kBriefRows = "CONTROLS/SuperBox/BriefRows";
const char* const kLabelWidth = "CONTROLS/SuperBox/LabelWidth";
const char* const kCheckBoxWidth = "CONTROLS/SuperBox/BriefCheckBoxWidth";

// The largest numbers the layout takes: beyond them the inner widget's size
// would leave what a widget can be (and the arithmetic its range).
const int kMaxBriefRows = QWIDGETSIZE_MAX / 18;
// The 18 in the limit above is the line height used in layoutRows: 932067 rows make 16777206
// pixels, just within QWIDGETSIZE_MAX.
const int kMaxWidth = 10000;

// A stored integer; text that is no number reads as 0. A value outside
// minimum to maximum gives the default, with a warning in the log file.
int readInt(const QSettings& settings, const QString& path, const char* key, int defaultValue, int minimum,
            int maximum)
{
    bool readable = false;
    int value = settings.value(QLatin1String(key), defaultValue).toInt(&readable);
    // The range check then decides: with a minimum of 1 unreadable text leads to the default, with
    // a minimum of 0 it stands as 0.
    if (!readable)
        value = 0;
    if (value < minimum || value > maximum) {
        qWarning().noquote() << QStringLiteral("SuperBox: %1 in %2 is %3; %4 is used")
                                    .arg(QLatin1String(key), path,
                                         readable ? QString::number(value) : QStringLiteral("not a number"),
                                         QString::number(defaultValue));
        value = defaultValue;
    }
    return value;
}

} // namespace

SuperBox::CheckBoxForSuperBox::CheckBoxForSuperBox(QWidget* parent)
    : CheckBox(parent)
{
}

QString SuperBox::CheckBoxForSuperBox::colorStyle() const
{
    return QStringLiteral("background-color :%1;").arg(m_color);
}

// Taking the mark away brings back the colour last given to setColor, which is why that is stored.
void SuperBox::CheckBoxForSuperBox::setMark(bool on)
{
    setStyleSheet(on ? QStringLiteral("background-color: rgb(255, 170, 0);") : colorStyle());
    m_mark = on;
}

void SuperBox::CheckBoxForSuperBox::setColor(const QString& color)
{
    m_color = color;
    setStyleSheet(colorStyle());
}

void SuperBox::CheckBoxForSuperBox::mousePressEvent(QMouseEvent* e)
{
    CheckBox::mousePressEvent(e);
    if (e->button() == Qt::RightButton)
        setMark(!m_mark);
}

// The right button toggles the mark, so its menu event ends here and does not reach the parent.
void SuperBox::CheckBoxForSuperBox::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
}

SuperBox::SuperBox(QWidget* parent)
    : QScrollArea(parent)
{
    // addRow puts its widgets into this one, so it has to exist before the first setRegister.
    setWidget(new QWidget(this));
    setStyleSheet(QStringLiteral("background-color: rgb(255, 252, 235);"));
    loadLayoutSettings(Brief);
}

SuperBox::~SuperBox()
{
    // Label and box are children of the content widget; deleted here, they leave its child list
    // and are not deleted twice. The row structure has no parent and needs its own delete.
    for (SuperBoxRow* row : qAsConst(m_rows)) {
        delete row->label;
        delete row->box;
        delete row;
    }
    m_rows.clear();
    qDeleteAll(m_headers);
    m_headers.clear();
}

void SuperBox::loadLayoutSettings(int layoutType)
{
    // The running program's own settings file, which users edit by hand.
    const QString path = settingsFilePath();
    // Looked up before anything is written. Defaults are stored only if there was no file; an
    // existing file that lacks a key is left as it is.
    const bool exists = QFileInfo::exists(path);
    QSettings settings(path, QSettings::IniFormat);
    // BriefRows divides the row count: below 1 it is no usable number.
    const int briefRows = readInt(settings, path, kBriefRows, DefaultBriefRows, 1, kMaxBriefRows);
    const int labelWidth = readInt(settings, path, kLabelWidth, 50, 0, kMaxWidth);
    const int checkBoxWidth = readInt(settings, path, kCheckBoxWidth, 120, 0, kMaxWidth);
    if (!exists) {
        settings.setValue(QLatin1String(kBriefRows), DefaultBriefRows);
        settings.setValue(QLatin1String(kLabelWidth), 50);
        settings.setValue(QLatin1String(kCheckBoxWidth), 120);
    }

    const int n = m_rows.size();
    switch (layoutType) {
    case Brief:
        // With 16 rows a column, 40 bits give 40 / 16 + 1 = 3 columns; no bits still give one. The
        // count depends on m_rows, so layoutRows calls this method again after rows are added.
        m_columns = n / briefRows + 1;
        m_rowsPerColumn = briefRows;
        m_labelWidth = labelWidth;
        m_checkBoxWidth = checkBoxWidth;
        break;
    case List:
        m_columns = 1;
        m_rowsPerColumn = n;
        m_labelWidth = 50;
        m_checkBoxWidth = 500;
        break;
    case Grid:
        m_columns = 10;
        m_rowsPerColumn = n / 10 + 1;
        m_labelWidth = 0;
        m_checkBoxWidth = 17;
        break;
    default:
        // An unknown type keeps the previous numbers, and layoutRows then places the rows in
        // columns.
        break;
    }
    m_layoutType = layoutType;
}

// Adds to the rows already there, so several registers can follow one another. A "group" that is
// missing or no number counts as 0, and the layout is done once, after the last bit.
void SuperBox::setRegister(const QString& name, Register* reg)
{
    if (!reg)
        return;
    for (int i = 0; i < reg->size(); ++i) {
        const RegisterField* f = reg->fieldAt(i);
        bool ok = false;
        int group = f->attribute(QStringLiteral("group")).toInt(&ok, 10);
        if (!ok)
            group = 0;
        addRow(group, QStringLiteral("%1[%2]").arg(name, QString::number(i)), f->name(), f->attribute(QStringLiteral("color")),
               f->description());
    }
    layoutRows();
}

void SuperBox::setRegister(Register* reg)
{
    if (reg)
        setRegister(reg->name(), reg);
}

void SuperBox::addRow(int group, const QString& accessibleName, const QString& text, const QString& color,
                      const QString& description)
{
    QWidget* inner = widget();
    auto* row = new SuperBoxRow;
    row->label = new QLabel(inner);
    QFont font = row->label->font();
    font.setPointSize(7);
    row->label->setFont(font);
    row->box = new CheckBoxForSuperBox(inner);
    // A child made after its parent is on screen stays hidden until it is shown explicitly.
    row->label->show();
    row->box->show();
    // The size is read before the append, so it is the index of this row, counted on across
    // registers.
    row->label->setText(QStringLiteral("%1.%2").arg(QString::number(group), QString::number(m_rows.size())));
    row->label->setStyleSheet(QStringLiteral("background-color: rgb(255, 226, 178);"));
    row->box->setAccessibleName(accessibleName);
    row->box->setText(text);
    row->box->setDescription(description);
    if (!color.isEmpty())
        row->box->setColor(color);
    m_rows.append(row);
}

void SuperBox::placeRow(SuperBoxRow* row, int x, int y)
{
    // A label width of 0, as in Grid, hides the label and lets the check box start at x.
    row->label->setVisible(m_labelWidth != 0);
    row->label->setGeometry(x, y, m_labelWidth, 17);
    row->box->setGeometry(x + m_labelWidth, y, m_checkBoxWidth, 17);
}

void SuperBox::layoutRows()
{
    loadLayoutSettings(m_layoutType);
    QWidget* inner = widget();
    const int n = m_rows.size();
    // With widths of 120 and 50 the pitch is 178: at 16 rows a column, row 17 lands in the second
    // column at x 183, y 18.
    const int pitch = m_checkBoxWidth + m_labelWidth + 8;
    const int height = m_rowsPerColumn * 18;
    int width = pitch * m_columns + 5;

    // The headers depend on the row count and exist in Grid alone, so they are made anew each
    // time.
    qDeleteAll(m_headers);
    m_headers.clear();

    if (m_layoutType == Grid) {
        width += (m_columns / 5) * 10 + 70;
        int next = 0;
        for (int r = 0; r < m_rowsPerColumn; ++r) {
            const int first = next;
            auto* header = new QLabel(inner);
            header->setText(QString::asprintf("%4u:%4u", unsigned(first), unsigned(first + m_columns - 1)));
            header->setGeometry(5, 18 * r, 55, 17);
            header->show();
            m_headers.append(header);
            int x = 55;
            // Ten boxes of 17 pixels stand in two blocks of five. The 10 extra pixels before
            // indexes 0 and 5 put these at x 82 and 177, clear of the header, which ends at 60.
            for (int onLine = 0; onLine < m_columns && next < n; ++onLine, ++next) {
                x += m_checkBoxWidth + m_labelWidth;
                if (next % 5 == 0)
                    x += 10;
                placeRow(m_rows.at(next), x, 18 * r);
            }
        }
    } else {
        int next = 0;
        for (int k = 0; next < n && k < m_columns; ++k) {
            const int x = pitch * k + 5;
            for (int j = 0; j < m_rowsPerColumn && next < n; ++j, ++next)
                placeRow(m_rows.at(next), x, 18 * j);
        }
    }
    inner->setGeometry(0, 0, width, height);
}

// Adds marks without removing earlier ones; call clearMarks first for a fresh search. A caption
// matches on any part, case included, so an empty text marks all rows, while a name must be equal.
void SuperBox::markMatches(int mode, const QString& text)
{
    for (SuperBoxRow* row : qAsConst(m_rows)) {
        const bool match = (mode == MatchCaption && row->box->text().contains(text, Qt::CaseSensitive))
                           || (mode == MatchName && row->box->accessibleName() == text);
        if (match)
            row->box->setMark(true);
    }
}

void SuperBox::clearMarks()
{
    for (SuperBoxRow* row : qAsConst(m_rows))
        row->box->setMark(false);
}

} // namespace CustomControls
