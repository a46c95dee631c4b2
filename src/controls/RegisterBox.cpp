/*
 * Turns registers into titled boxes of label-and-editor rows. A build starts with prepare, which
 * empties the view and makes sure that a content widget and its layout exist; makeGroup then adds
 * a box with its grid, and placeRow fills that grid from left to right. m_groupMap, m_groupList
 * and m_grids describe the same boxes, so makeGroup fills them together and clear empties them
 * together. Field values are read once, while the rows are built; the only link to a register made
 * here afterwards is the one that refreshes a row's buddy label.
 */
#include "controls/RegisterBox.h"

#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "register/Register.h"
#include "register/RegisterField.h"

namespace CustomControls {

RegisterBox::RegisterBox(QWidget* parent)
    : QScrollArea(parent)
{
}

RegisterBox::~RegisterBox()
{
    // The boxes and the spacer go while the content widget and its layout still exist; the base
    // class deletes that widget only after this body.
    clear();
}

// Has no effect before the first build, since prepare makes the content widget. The next resize
// replaces this width with one taken from the view.
void RegisterBox::setContentWidth(int width)
{
    if (widget())
        widget()->setFixedWidth(width);
}

void RegisterBox::setContentHeight(int height)
{
    if (widget())
        widget()->setFixedHeight(height);
}

// Deleting a box takes its grid and rows along, and the rows' connections to registers end with
// them. Pointers obtained earlier from group, groups or groupAt are dead after this call, and so
// after each new build.
void RegisterBox::clear()
{
    for (QGroupBox* box : qAsConst(m_groupMap))
        delete box;
    m_groupMap.clear();
    m_groupList.clear();
    m_grids.clear();
    // The bottom spacer of a styled build would otherwise stay above the
    // groups of the next build.
    if (m_bottomSpacer) {
        // removeItem gives the spacer back without deleting it. Deleted while still listed, it
        // would leave the layout with a dangling pointer.
        if (widget() && widget()->layout())
            widget()->layout()->removeItem(m_bottomSpacer);
        delete m_bottomSpacer;
        m_bottomSpacer = nullptr;
    }
}

QGroupBox* RegisterBox::group(const QString& name) const
{
    return m_groupMap.value(name, nullptr);
}

void RegisterBox::setGroupChecked(const QString& name, bool checked)
{
    if (QGroupBox* box = group(name))
        box->setChecked(checked);
}

// The names come in the key order of the map, not in the order of the boxes on screen. A box that
// is not checkable counts as unchecked, so a build without CheckableGroups gives an empty list.
QStringList RegisterBox::checkedGroups() const
{
    QStringList names;
    for (auto it = m_groupMap.constBegin(); it != m_groupMap.constEnd(); ++it) {
        if (it.value()->isChecked())
            names << it.key();
    }
    return names;
}

QGridLayout* RegisterBox::groupGrid(QGroupBox* box) const
{
    // For a box that no build made, value() returns a default GroupGrid: the result is null and
    // the hash gains no entry.
    return m_grids.value(box).grid;
}

void RegisterBox::prepare()
{
    clear();
    if (!widget()) {
        setWidget(new QWidget(this));
        setWidgetResizable(true);
    }
    if (!widget()->layout()) {
        auto* layout = new QVBoxLayout(widget());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_groupCounter = 0;
}

// Depends on the number of groups made so far: the first and third get the orange, the second and
// fourth the blue. makeGroup raises the counter, so the colour must be fetched before that call.
QString RegisterBox::alternateColor() const
{
    return m_groupCounter % 2 == 0 ? QStringLiteral("rgba(255, 202, 156, 162)")
                                   : QStringLiteral("rgba(142, 203, 255, 162)");
}

// The name must be new to this build. A second box of the same name would push the first out of
// m_groupMap, and clear deletes through that map. buildGroups collects distinct names, and
// buildGroupsStyled looks the name up first.
QGroupBox* RegisterBox::makeGroup(const QString& name, const QList<QPair<QString, QString>>& properties,
                                  const QString& title, const QString& color, const QString& styleSheet)
{
    QWidget* inner = widget();
    auto* box = new QGroupBox(inner);
    m_groupList.append(box);
    m_groupMap.insert(name, box);
    inner->layout()->addWidget(box);
    // The pairs become dynamic properties of the box, which a style sheet selector can match.
    for (const auto& property : properties)
        box->setProperty(property.first.toLatin1().constData(), QVariant(property.second));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(10, 5, 10, 5);
    // A title needs room above the first row, hence the top margin of 15 in place of 5.
    if (m_flags & ShowTitles) {
        box->setTitle(title);
        grid->setContentsMargins(0, 15, 0, 5);
    }
    box->setCheckable((m_flags & CheckableGroups) != 0);
    box->setStyleSheet(QString(styleSheet).replace(QLatin1String("%1"), color));
    ++m_groupCounter;
    GroupGrid position;
    position.grid = grid;
    m_grids.insert(box, position);
    return box;
}

// The box must come from makeGroup: for another one, m_grids[box] would insert an entry whose grid
// is null. extras is null in a buildGroups build, which has no dictionaries, styles or buddies.
void RegisterBox::placeRow(QGroupBox* box, int type, const QString& label, quint32 value,
                           const QString& editorName, const RowExtras* extras)
{
    GroupGrid& position = m_grids[box];
    auto* row = new RegisterBoxControl(this, type);
    // Only rich labels are markup; a plain label shows a field name as it is,
    // '<' and '&' included.
    if (!(extras && (m_flags & RichLabels)) && row->label())
        row->label()->setTextFormat(Qt::PlainText);
    row->setLabelText(label);
    // The items go in before the value, so that the combo box already has them when the value is
    // set.
    if (extras && type == RegisterBoxControl::ComboBoxRow)
        row->setDictionary(extras->dictionary);
    // The row takes the field's low 32 bits as a signed number.
    row->setValue(static_cast<qint32>(value));
    row->setEditorName(editorName);
    if (extras) {
        row->setLabelStyleSheet(extras->style);
        if (!extras->buddy.isEmpty()) {
            // The buddy label stays empty until the register first emits changed(). updateBuddy is
            // a private slot, which the string form of connect can reach and a member pointer
            // written here could not.
            row->setBuddy(extras->buddy, extras->formatter);
            connect(extras->reg, SIGNAL(changed()), row, SLOT(updateBuddy()));
        }
    }
    // The wrap waits until another row arrives. With m_columns 2 the cells run (0,0), (0,1),
    // (1,0). Because of the wait, a "break" right after a full line moves on by one line, not two.
    if (position.column >= m_columns) {
        ++position.row;
        position.column = 0;
    }
    // The grid makes the box the parent of the row; keyPressEvent relies on this when it looks for
    // rows among a box's children.
    position.grid->addWidget(row, position.row, position.column, 1, 1);
    if (extras && extras->spacer)
        position.grid->addItem(new QSpacerItem(1000, 0, QSizePolicy::Expanding, QSizePolicy::Minimum),
                               position.row, m_columns, 1, 1);
    ++position.column;
    // Three grid rows give a minimum of 3 * 25 + 20 = 95 pixels. A line skipped by a "break"
    // counts as well.
    box->setMinimumHeight(position.grid->rowCount() * 25 + 20);
    box->adjustSize();
}

QStringList RegisterBox::fieldNames(const Register* reg) const
{
    // Named fields only, each once, in the order of their lowest bits.
    QStringList names = reg->fieldNames();
    names.removeAll(QString());
    if (m_flags & ReversedOrder)
        std::reverse(names.begin(), names.end());
    return names;
}

// Keeps the order of the input, on which valueOf and the first bit of a label depend. The bits
// found need not be neighbours.
QList<RegisterField*> RegisterBox::bitsNamed(const QList<RegisterField*>& bits, const QString& name)
{
    QList<RegisterField*> named;
    for (RegisterField* f : bits) {
        if (f->name() == name)
            named.append(f);
    }
    return named;
}

quint32 RegisterBox::valueOf(const QList<RegisterField*>& bits)
{
    // The lowest bit first; a field wider than 32 bits shows its low 32.
    quint32 value = 0;
    // The weight is the place in the list, not the bit number in the register: register bits 4 to
    // 6 holding 1, 0, 1 give 5. The limit of 32 also keeps the shift within the width of the type.
    for (int i = 0; i < bits.size() && i < 32; ++i) {
        if (bits.at(i)->value())
            value |= 1u << i;
    }
    return value;
}

void RegisterBox::buildGroups(Register* reg)
{
    // Runs before the null check, so a null register leaves an empty box instead of the previous
    // register's groups.
    prepare();
    if (!reg)
        return;
    // Groups appear in the order in which their names first occur among the fields.
    QStringList groupNames;
    for (const RegisterField* f : reg->fields()) {
        const QString g = f->attribute(m_groupKey);
        if (!groupNames.contains(g))
            groupNames.append(g);
    }
    const QList<RegisterField*> allBits = reg->fields();
    for (const QString& g : qAsConst(groupNames)) {
        // The group's bits, kept apart from the register's one shared view.
        const QList<RegisterField*> view = reg->subByAttribute(m_groupKey, g)->fields();
        // The first bit's own colour wins, then the alternating one, then the register's, then
        // grey. In buildGroupsStyled the register's colour comes before the alternating one.
        QString color = view.isEmpty() ? QString() : view.first()->attribute(QStringLiteral("color"));
        if (color.isEmpty()) {
            if (m_flags & AlternateColors)
                color = alternateColor();
            else if (!reg->attribute(QStringLiteral("color")).isEmpty())
                color = reg->attribute(QStringLiteral("color"));
            else
                color = QStringLiteral("rgba(202, 202, 202, 162)");
        }
        // With ShowTitles, group "A" of the key "bank" is titled "BANK (A)". arg with both texts
        // replaces in one pass, so a percent sign in a name is not taken for a placeholder.
        QGroupBox* box = makeGroup(
            g, {qMakePair(m_groupKey, g)}, QStringLiteral("%1 (%2)").arg(m_groupKey.toUpper(), g), color,
            QStringLiteral("QGroupBox{font-weight: bold; color: grey; background-color: "
                           "qlineargradient(spread:reflect, x1:0.432, y1:0, x2:0.432, y2:0.466318, "
                           "stop:0.1875 %1, stop:1 rgba(255, 255, 255, 255));border: 2px solid %1; "
                           "border-radius:5px;}"));

        QStringList names;
        for (const RegisterField* f : view) {
            if (!f->name().isEmpty() && !names.contains(f->name()))
                names.append(f->name());
        }
        if (m_flags & ReversedOrder)
            std::reverse(names.begin(), names.end());
        for (const QString& f : qAsConst(names)) {
            // A field can be spread over several groups: bits is the share of this group,
            // everywhere the whole field. The names were gathered from view, so bits is never
            // empty.
            const QList<RegisterField*> bits = bitsNamed(view, f);
            const QList<RegisterField*> everywhere = bitsNamed(allBits, f);
            const int w = bits.size();
            RegisterField* b0 = bits.first();
            const int abs = reg->indexOfField(b0);
            const int rel = everywhere.indexOf(b0);
            const bool absolute = m_flags & AbsoluteBitNumbers;
            if (w == 1) {
                placeRow(box, RegisterBoxControl::CheckBoxRow,
                         absolute ? QStringLiteral("%1[%2]").arg(f, QString::number(abs)) : f, valueOf(bits),
                         QStringLiteral("%1[%2]").arg(reg->name(), f), nullptr);
            } else {
                // Take an 8-bit field F on register bits 8 to 15 with its upper four bits in this
                // group: abs is 12 and rel is 4. The label reads F[7:4], or F[15:12] with absolute
                // numbers, and the editor is named REG[12:15]. With all eight bits in one group
                // the name is REG[F]. The ranges count on from the first bit, so they presume that
                // the bits are adjacent.
                const int first = absolute ? abs : rel;
                const QString editor = w == everywhere.size()
                                           ? QStringLiteral("%1[%2]").arg(reg->name(), f)
                                           : QStringLiteral("%1[%2:%3]").arg(reg->name(), QString::number(abs), QString::number(abs + w - 1));
                placeRow(box, RegisterBoxControl::LineEditRow,
                         QStringLiteral("%1[%3:%2]").arg(f, QString::number(first), QString::number(first + w - 1)), valueOf(bits), editor,
                         nullptr);
            }
        }
    }
    widget()->adjustSize();
}

void RegisterBox::buildGroupsStyled(const QList<Register*>& registers, BuddyFormatter formatter)
{
    prepare();
    for (Register* r : registers) {
        if (!r)
            continue;
        // Registers of the same name share a box: the later ones add rows to it, while title,
        // colour and properties stay those of the first.
        QGroupBox* box = group(r->name());
        if (!box) {
            QList<QPair<QString, QString>> properties;
            for (const AttributeList::Item& item : r->attributes().items())
                properties.append(qMakePair(item.first, item.second));
            const QString caption = r->attributes().contains(QStringLiteral("caption"))
                                        ? QStringLiteral("- ") + r->attribute(QStringLiteral("caption"))
                                        : QString();
            QString color = r->size() > 0 ? r->attribute(QStringLiteral("color")) : QString();
            if (color.isEmpty() && (m_flags & AlternateColors))
                color = alternateColor();
            box = makeGroup(r->name(), properties,
                            QStringLiteral("%1 (%2) %3").arg(r->attribute(m_groupKey), r->name(), caption), color,
                            QStringLiteral("QGroupBox{font-weight: bold; color: grey; background-color: %1;"
                                           "border: 2px solid %1; border-radius:2px;}"));
        }
        const QList<RegisterField*> allBits = r->fields();
        for (const QString& f : fieldNames(r)) {
            if ((m_flags & SkipUnderscored) && f.startsWith(QLatin1Char('_')))
                continue;
            const QList<RegisterField*> bits = bitsNamed(allBits, f);
            const int w = bits.size();
            RegisterField* b0 = bits.first();
            const int abs = r->indexOfField(b0);
            RowExtras extras;
            // Style, buddy, break and dict count only on the first bit of a field.
            extras.style = b0->attribute(QStringLiteral("style"));
            extras.buddy = b0->attribute(QStringLiteral("buddy"));
            extras.formatter = formatter;
            extras.reg = r;
            GroupGrid& position = m_grids[box];
            // The presence of "break" is enough, whatever its value. position refers into m_grids,
            // so placeRow starts from the cell set here.
            if (b0->attributes().contains(QStringLiteral("break"))) {
                ++position.row;
                position.column = 0;
                extras.spacer = true;
            } else {
                extras.spacer = position.row == 0 && (m_flags & FirstRowSpacer);
            }
            // A single bit is a check box even if it has a "dict"; a dictionary matters from two
            // bits up.
            int type = RegisterBoxControl::CheckBoxRow;
            if (w > 1) {
                if (b0->attributes().contains(QStringLiteral("dict"))) {
                    type = RegisterBoxControl::ComboBoxRow;
                    extras.dictionary = parseDictionary(b0->attribute(QStringLiteral("dict")));
                } else {
                    type = RegisterBoxControl::LineEditRow;
                }
            }
            const bool absolute = m_flags & AbsoluteBitNumbers;
            // A field is shown whole here, so relative numbers start at 0: four bits from register
            // bit 8 read F[3:0], or F[11:8] with absolute numbers.
            const int first = absolute ? abs : 0;
            QString label;
            if (!(m_flags & RichLabels)) {
                if (w == 1)
                    label = absolute ? QStringLiteral("%1[%2]").arg(f, QString::number(abs)) : f;
                else
                    label = QStringLiteral("%1[%3:%2]").arg(f, QString::number(first), QString::number(first + w - 1));
            } else {
                // A name with a leading underscore gives way to the description, unless that is
                // blank.
                QString namePart = f;
                if (f.startsWith(QLatin1Char('_')) && !b0->description().trimmed().isEmpty())
                    namePart = b0->description();
                if (w == 1)
                    label = absolute ? QStringLiteral("<b>[%2]</b>  %1").arg(namePart, QString::number(abs)) : namePart;
                else
                    label = QStringLiteral("<b>[%3:%2]</b>  %1").arg(namePart, QString::number(first), QString::number(first + w - 1));
            }
            placeRow(box, type, label, valueOf(bits), QStringLiteral("%1[%2]").arg(r->name(), f), &extras);
        }
    }
    // Takes up the height left below the groups, which keeps them at the top. The layout owns the
    // item; the member lets clear find it again.
    m_bottomSpacer = new QSpacerItem(0, 1000, QSizePolicy::Minimum, QSizePolicy::Expanding);
    widget()->layout()->addItem(m_bottomSpacer);
}

// Reads two forms. "0:'Off',2:'On'" gives 0 and 2 as keys, and a repeated key keeps its last text.
// "'Off','On'" numbers the texts 0 and 1. The first form wins as soon as one keyed entry is found;
// text that fits neither gives an empty map.
QMap<int, QString> RegisterBox::parseDictionary(const QString& text) const
{
    QMap<int, QString> dictionary;
    static const QRegularExpression keyed(QStringLiteral("(\\d+):'(.*?)'"),
                                          QRegularExpression::UseUnicodePropertiesOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    bool anyKeyed = false;
    QRegularExpressionMatchIterator it = keyed.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Set before the number is checked, so an entry whose number overflows int is dropped
        // without a switch to the unkeyed form.
        anyKeyed = true;
        bool ok = false;
        const int number = m.captured(1).toInt(&ok, 10);
        if (!ok) {
            qDebug().noquote() << "!!! Bad index in dict ";
            continue;
        }
        dictionary.insert(number, m.captured(2));
    }
    if (anyKeyed)
        return dictionary;

    static const QRegularExpression quoted(QRegularExpression::anchoredPattern(QStringLiteral("'(.*)'")),
                                           QRegularExpression::UseUnicodePropertiesOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    // Only parts in quotes use up a number: "'A',,'B'" gives A 0 and B 1. The split knows no
    // quotes, so a text with a comma in it needs the keyed form.
    int next = 0;
    for (const QString& part : text.split(QLatin1Char(','), Qt::KeepEmptyParts)) {
        const QRegularExpressionMatch m = quoted.match(part.trimmed());
        if (m.hasMatch())
            dictionary.insert(next++, m.captured(1));
    }
    return dictionary;
}

// Accepts "rgb(r,g,b)", "rgba(r,g,b,a)" with alpha from 0 to 255, and whatever QColor reads as a
// name, such as "#ff0000". Other text gives an invalid colour.
QColor RegisterBox::parseColor(const QString& text)
{
    QString rest = text;
    rest.remove(QLatin1Char(' '));
    static const QRegularExpression rgb(
        QRegularExpression::anchoredPattern(QStringLiteral("rgb\\((\\d+),(\\d+),(\\d+)\\)")),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression rgba(
        QRegularExpression::anchoredPattern(QStringLiteral("rgba\\((\\d+),(\\d+),(\\d+),(\\d+)\\)")),
        QRegularExpression::UseUnicodePropertiesOption);
    QRegularExpressionMatch m = rgb.match(rest);
    if (!m.hasMatch())
        m = rgba.match(rest);
    if (!m.hasMatch())
        return QColor(rest);
    // Each component within 0 to 255; a number beyond gives no colour.
    int parts[4] = {0, 0, 0, 255};
    // An rgb match captures three numbers and leaves the alpha at 255; an rgba match fills all
    // four.
    for (int i = 1; i <= m.lastCapturedIndex(); ++i) {
        bool ok = false;
        parts[i - 1] = m.captured(i).toInt(&ok, 10);
        if (!ok || parts[i - 1] > 255)
            return QColor();
    }
    return QColor(parts[0], parts[1], parts[2], parts[3]);
}

void RegisterBox::keyPressEvent(QKeyEvent* e)
{
    if ((e->modifiers() & Qt::ControlModifier) && e->key() == Qt::Key_F) {
        bool accepted = false;
        // Cancelling returns an empty text, so it both forgets the last search and, through the
        // else branch below, removes the highlights.
        m_searchText = QInputDialog::getText(nullptr, QStringLiteral("found"), QString(), QLineEdit::Normal,
                                             m_searchText, &accepted);
        // The text acts as a regular expression: the field names that begin with it.
        const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QStringLiteral(".*\\[%1.*\\]").arg(m_searchText)),
            QRegularExpression::UseUnicodePropertiesOption);
        for (QGroupBox* box : qAsConst(m_groupList)) {
            for (QObject* child : box->children()) {
                // The box's children include its grid layout, so the class is checked before the
                // cast. The comparison is by exact name: a class derived from RegisterBoxControl
                // would be passed over.
                if (qstrcmp(child->metaObject()->className(), "CustomControls::RegisterBoxControl") != 0)
                    continue;
                auto* row = static_cast<RegisterBoxControl*>(child);
                if (!row->label())
                    continue;
                if (accepted && !m_searchText.isEmpty() && pattern.isValid()
                    && pattern.match(row->editorName()).hasMatch()) {
                    row->label()->setStyleSheet(QStringLiteral("background-color:red"));
                    // Scrolls to the group rather than the row; with matches in several groups the
                    // view ends at the last one.
                    ensureWidgetVisible(box, 50, 50);
                } else {
                    row->label()->setStyleSheet(QString());
                }
            }
        }
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void RegisterBox::resizeEvent(QResizeEvent*)
{
    // The scroll bar's width is taken off whether the bar shows or not: a view 300 wide with a bar
    // of 17 gives 278. qMax keeps a very narrow view from asking for a negative width.
    if (widget())
        widget()->setFixedWidth(qMax(0, width() - verticalScrollBar()->width() - 5));
}

} // namespace CustomControls
