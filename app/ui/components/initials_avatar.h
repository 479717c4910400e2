#pragma once

#include <optional>

#include <QColor>
#include <QWidget>

namespace app {

// A circle with the initials of a name; without a colour one of five pastels chosen by the name.
class InitialsAvatar : public QWidget {
    Q_OBJECT

public:
    explicit InitialsAvatar(const QString& name = {}, int size = 34,
                            std::optional<QColor> colour = std::nullopt, bool ring = false,
                            QWidget* parent = nullptr);

    void setName(const QString& name);
    const QString& name() const { return m_name; }
    QColor colour() const;
    QSize sizeHint() const override { return {m_size, m_size}; }

    // The same name gets the same colour on every build and in every window.
    static QColor colourFor(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    int m_size;
    std::optional<QColor> m_colour;
    bool m_ring;
};

} // namespace app
