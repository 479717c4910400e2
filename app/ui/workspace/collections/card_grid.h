#pragma once

#include <functional>

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"
#include "ui/workspace/collections/in_view.h"

namespace app {

class PracticeController;
class RecordRowsModel;
class TapSurface;

// Clients or works as cards: floor(W / 260) columns, from 1 to 5, 16 apart across and down. As
// tall as all its cards, it builds only those in view of the scroll area around it.
class CardGrid : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const PracticeRecord&)> onOpen;
        // Client cards: a double-click opens the client in a tab.
        std::function<void(const PracticeRecord&)> onOpenClientTab;
    };

    CardGrid(RecordKind kind, PracticeController* controller, Actions actions, QWidget* parent = nullptr);
    ~CardGrid() override;

    RecordRowsModel* model() const { return m_model; }
    void setRecords(QList<PracticeRecord> records);
    // Brings the built cards up to date with the controller.
    void render();

    static int columns(int width);
    static qreal cardWidth(int width);
    static constexpr int gap = 16;
    int cardHeight() const;
    // The cards built now, in display order.
    QList<TapSurface*> builtCards() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void measure();
    void layoutCards();
    TapSurface* buildCard(const PracticeRecord& record);
    QDate today() const;

    RecordKind m_kind;
    QPointer<PracticeController> m_controller;
    Actions m_actions;
    RecordRowsModel* m_model;
    ScrollFollower m_scroll;
    QHash<QString, TapSurface*> m_cards;
    int m_currencyLines = 1;
    bool m_laying = false;
};

} // namespace app
