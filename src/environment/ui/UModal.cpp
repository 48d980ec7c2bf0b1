/*
 * Holds one process-wide runner, empty until SetModalRunner; ExecModal passes each dialog to it,
 * else calls exec().
 */
#include "UModal.h"

#include <QDialog>

namespace ovo {

namespace {

TModalRunner& Runner()
{
    static TModalRunner runner;
    return runner;
}

} // namespace

void SetModalRunner(TModalRunner runner)
{
    Runner() = std::move(runner);
}

int ExecModal(QDialog& dialog)
{
    return Runner() ? Runner()(dialog) : dialog.exec();
}

} // namespace ovo
