#pragma once
// The data-bound selection box: in index mode its value is the current index;
// in data mode (items filled from a map) the number of the current item or,
// text-editable, the number typed (an engineering prefix letter allowed).
#include <QComboBox>
#include <QMap>

#include "applet/UniversalControl.h"

namespace CustomControls {

class ComboBox : public QComboBox, public UniversalControl
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);
    ~ComboBox() override;

    // The binding's editable state (read-only stops mouse presses). Qt's own
    // text-editable property is QComboBox::setEditable / QComboBox::isEditable:
    // call it qualified, as these two hide it.
    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;
    QString bindingName(int part) override;
    void connectTrigger(const char* slot, QObject* receiver) override;
    void disconnectTrigger() override;
    void setDescription(const QString& text) override;

    void setItemsFromMap(const QMap<int, QString>& items);
    QString formatValue(double value);
    double parseValue(const QString& text);
    static int prefixIndex(const QString& text);
    void markEdited();
    void clearEdited();
    bool selectNumber(double value);
    int currentTextIndex();
    bool selectText(const QString& text);
    bool selectData(const QByteArray& data);

    bool isEngineering() const { return m_engineering; }
    void setEngineering(bool on) { m_engineering = on; }
    bool isDataMode() const { return m_dataMode; }
    bool isEdited() const { return m_edited; }
    // The tooltip text as it would be built now (reads value()).
    QString toolTipText();

signals:
    void signal_activated();

private slots:
    void slot_activated();
    void slot_TextChanged();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_readOnly = false;
    bool m_engineering = true;
    bool m_dataMode = false;
    bool m_edited = false;
    QMetaObject::Connection m_trigger;
};

} // namespace CustomControls
