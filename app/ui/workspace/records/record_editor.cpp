#include "ui/workspace/records/record_editor.h"

#include "state/practice_controller.h"

namespace app {

QCoro::Task<std::optional<bool>> showRecordEditor(QWidget*, PracticeController*, RecordKind,
                                                  RecordEditorArguments) {
    co_return std::nullopt;
}

} // namespace app
