// For the tests' private GNOME Shell alone (GNOME 45 and later, whose extensions are ES
// modules): screenshots through org.gnome.Shell.Screenshot are refused to ordinary
// callers, the shell starts in the overview, which covers the top bar's indicators, and
// the tests' Eval reaches the shell's Main through the global the extension leaves.
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class MorrowlampTests extends Extension {
    enable() {
        global.context.unsafe_mode = true;
        globalThis.Main = Main;
        Main.overview.hide();
    }

    disable() {
        delete globalThis.Main;
        global.context.unsafe_mode = false;
    }
}
