// For the tests' private GNOME Shell alone (GNOME 43 and 44; esm/ holds the one for 45
// and later): screenshots through org.gnome.Shell.Screenshot are refused to ordinary
// callers, the shell starts in the overview, which covers the top bar's indicators, and
// the tests' Eval reaches the shell's Main through the global the extension leaves.
const Main = imports.ui.main;

function init() {}

function enable() {
    global.context.unsafe_mode = true;
    globalThis.Main = Main;
    Main.overview.hide();
}

function disable() {
    delete globalThis.Main;
    global.context.unsafe_mode = false;
}
