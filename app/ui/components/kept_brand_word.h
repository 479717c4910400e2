#pragma once

#include <QImage>
#include <QString>

namespace app {

// The brand's word as a start drew it (Brand::wordImage), kept in a file of the user's cache folder
// for the next start's splash: drawn from there it needs no font, and loading the fonts is the
// largest cost before the first frame. Kept only at whole device pixel ratios, where the image
// lands on whole pixels as the text would.
class KeptBrandWord {
public:
    // The file in the application's cache folder; none without one.
    KeptBrandWord();
    explicit KeptBrandWord(QString path);

    // The kept image at this ratio; null when none is kept, the file is unreadable or damaged, or it
    // was drawn at another ratio.
    QImage load(qreal devicePixelRatio) const;
    // Replaces the kept image at once (never a half-written file); false when it cannot be written
    // or the image is not one this class keeps.
    bool store(const QImage& word) const;
    static bool keeps(qreal devicePixelRatio);

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

} // namespace app
