#pragma once

#include <QColor>
#include <QWidget>

namespace app {

// A pill with a dot and a status text, coloured by the tone the text falls in.
class StatusBadge : public QWidget {
    Q_OBJECT

public:
    enum class Tone { Alert, Caution, Done, Moving, Neutral };

    explicit StatusBadge(const QString& status = {}, QWidget* parent = nullptr);

    void setStatus(const QString& status);
    const QString& status() const { return m_status; }
    Tone tone() const { return toneOf(m_status); }

    static Tone toneOf(const QString& status);
    static QColor textColour(Tone tone);
    static QColor groundColour(Tone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_status;
};

} // namespace app
