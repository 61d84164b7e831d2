// Progress and busy windows stay on top of the program's windows while a job runs. When the job
// asks something or reports a failure, its box must not open under them: a window registered here
// hides as soon as a modal window shows, and the job's next report shows it again.
#pragma once

class QWidget;

namespace vistrel::qt {

void HideWhenAModalWindowShows(QWidget& progressWindow);

}  // namespace vistrel::qt
