// For the tests' private GNOME Shell alone: screenshots through org.gnome.Shell.Screenshot
// are refused to ordinary callers, and the shell starts in the overview, which covers
// the top bar's indicators.
const Main = imports.ui.main;

function init() {}

function enable() {
    global.context.unsafe_mode = true;
    Main.overview.hide();
}

function disable() {
    global.context.unsafe_mode = false;
}
