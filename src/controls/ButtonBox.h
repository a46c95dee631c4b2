#pragma once
// The data-bound button box: a group of exclusive push or radio buttons,
// built once from a list of captions; its value is the index of the checked
// button, and every click on a button triggers the receiver.
#include <QGroupBox>
#include <QList>
#include <QStringList>

#include "controls/DataControl.h"

class QAbstractButton;
class QBoxLayout;

namespace CustomControls {

class ButtonBox : public DataControl<QGroupBox>
{
    Q_OBJECT
public:
    enum Orientation { Horizontal = 0, Vertical = 1 };
    enum ButtonType { PushButtons = 0, RadioButtons = 1 };

    explicit ButtonBox(QWidget* parent = nullptr);
    ~ButtonBox() override;

    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;
    void setOptions(const QString& options) override;

    // Builds the buttons once: vertical for orientation 1, else horizontal;
    // buttonType 0 push buttons, 1 radio buttons, any other none. An empty
    // list leaves the box unbuilt.
    void setButtons(int orientation, int buttonType, const QStringList& captions);
    bool isBuilt() const { return m_built; }
    const QList<QAbstractButton*>& buttons() const { return m_buttons; }
    QBoxLayout* boxLayout() const { return m_layout; }

signals:
    void signal_clicked();

protected:
    bool pressReachesBase() const override { return m_editable; }

private slots:
    void slot_on_click();

private:
    bool m_editable = true;
    bool m_built = false;
    QList<QAbstractButton*> m_buttons;
    QBoxLayout* m_layout = nullptr;
};

} // namespace CustomControls
