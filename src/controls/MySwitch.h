#pragma once
// A label that shows one picture out of an ordered list of states and, unless
// read-only, moves to another state when clicked: to the state whose hit
// rectangle holds the point, or on to the next one.
#include <QImage>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace CustomControls {

struct SwitchState
{
    qint32 value = 0;
    QString name;
    QString picture;
    QRect hitArea;   // in unrotated picture coordinates; null: no hit area
};

// The number of a switchModels entry, 0 to 12.
typedef int Model;

struct SwitchModel
{
    QStringList pictures;    // one per state, value 0, 1, ...
    QList<QRect> hitAreas;   // none, or one per picture
};

// The 13 picture sets (switch symbols and LEDs) of setModel.
extern const QList<SwitchModel> switchModels;

class MySwitch : public QLabel
{
    Q_OBJECT
public:
    explicit MySwitch(QWidget* parent = nullptr);
    ~MySwitch() override;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    // value -1 (the default) stands for the new state's index.
    void addState(const QString& name, const QString& picture, int value = -1);
    // Items "name=picture"; each state's value is its index.
    void setStates(const QStringList& items);
    void setStateHitArea(int index, const QRect& rect);
    // Removes every state and makes index 0 current again, without a repaint
    // or a signal: for a switch that rebuilds its states from a description.
    void clearStates();
    void setModel(Model model);
    Model model() const { return m_model; }   // -1 before any model is loaded
    void resetIndex() { m_currentIndex = 0; }
    bool setIndex(int index);
    int currentIndex() const { return m_currentIndex; }
    int stateCount() const { return m_states.size(); }
    const SwitchState& state(int index) const { return m_states.at(index); }
    // The current state's value; 0 for a switch without states.
    int currentValue() const;
    bool isCurrentName(const QString& text) const;
    double angle() const { return m_angle; }
    void setAngle(double angle) { m_angle = angle; }
    bool mirroredX() const { return m_mirroredX; }
    void setMirroredX(bool on) { m_mirroredX = on; }
    bool mirroredY() const { return m_mirroredY; }
    void setMirroredY(bool on) { m_mirroredY = on; }
    QString& key() { return m_key; }
    const QString& key() const { return m_key; }
    // The click rule for a point in widget coordinates.
    void clickAt(const QPoint& pos);
    // The current picture rotated and mirrored as painted (null when none).
    QImage transformedPicture() const;

public slots:
    void setCurrentState(qint32 state);

signals:
    void signal_StateChanged(qint32 value);
    void signal_clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_key;
    bool m_readOnly = false;
    bool m_mirroredX = false;
    bool m_mirroredY = false;
    double m_angle = 0.0;
    int m_currentIndex = 0;
    Model m_model = -1;
    QList<SwitchState> m_states;
};

} // namespace CustomControls
