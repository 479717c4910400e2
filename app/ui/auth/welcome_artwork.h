#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace app {

// The decorative panel beside the sign-in column on wide pages.
class WelcomeArtwork : public QWidget {
    Q_OBJECT

public:
    explicit WelcomeArtwork(QWidget* parent = nullptr);

    // Compact when the area inside the margin is under 780 high.
    bool isCompact() const { return m_compact; }
    QLabel* headline() const { return m_headline; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    QVBoxLayout* m_layout;
    QLabel* m_headline;
    QWidget* m_cardSpace;
    QWidget* m_card;
    QVBoxLayout* m_cardLayout;
    bool m_compact = false;
    bool m_arranged = false;
};

} // namespace app
