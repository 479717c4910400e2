#pragma once

#include <QAbstractButton>

namespace app {

// A switch row: a title, an optional subtitle under it and the switch at the end. Checkable; the
// whole row toggles it. Its accessible name is the title.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString& subtitle);
    // Sets the state without a toggled() from the user's side: no clicked() is sent.
    void setOn(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect(int width) const;

    QString m_subtitle;
};

} // namespace app
