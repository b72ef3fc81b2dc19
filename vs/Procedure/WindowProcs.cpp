/*
 * Stores windows through store_protocol() and answers reads from the application-direction copy.
 * Window identifier 0 reads the front, any other value the back.
 */
#include "vs/Procedure/WindowProcs.h"

#include "vs/Command/Window.h"
#include "vs/Driver/Settings.h"

int CSetWindow::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    CWindow caller(cdb, cdb_length, data, data_length);
    CWindow window;
    // The hook is given this copy instead of the wrapper around the caller's block.
    window.copy(caller);
    return store_protocol(window, &CSetWindow::change, true);
}

void CSetWindow::change(CWindow&) {}

int CGetWindow::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    CWindow caller(cdb, cdb_length, data, data_length);
    const auto app = CSettings::DIRECTION_APPLICATION;
    CWindow& stored =
        caller.window_identifier() == 0 ? settings().window_cmd_front(app) : settings().window_cmd_back(app);
    copy_back(stored, data, data_length);
    return 0;
}
