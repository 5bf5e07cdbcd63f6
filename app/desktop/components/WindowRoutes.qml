pragma Singleton
import QtQml

// The window's dialogs and sheets taken together: closeAll() closes every one that is open, a
// dialog as if it had been cancelled.
QtObject {
    signal closeAllRequested

    function closeAll() {
        closeAllRequested();
    }
}
