// The text table: every English text the application shows, with its Polish and
// Italian forms. Short, informal, second person.
#include "core/text/l10n.h"

#include <array>

namespace morrowlamp {

namespace {

// One entry of the table before it is split up: built() copies the key into the key list, then
// moves all four members into the map. The rows below fill it by position, not by name, so the
// order of the members is the order of the columns: English, Polish, Italian, then the counted
// forms. Swapping pl and it here would still compile, since both are strings, and each language
// would then get the other's text.
struct Row {
    // The English text, which is also what a lookup searches for, so it has to match byte for
    // byte. "Terms of use and licence" and "terms of use and licence" are two different keys, and
    // the "…" in "Pair with a hub…" is one character, not three full stops. Rewording the English
    // means changing this string and the calls that pass it together: a call left behind no longer
    // finds its row, and its text stays English in Polish and Italian.
    std::string key;
    // In a counted row this is the form for numbers that are neither 1 nor in the few group: with
    // "{n} problemów", 5 and 12 land here, and so does 21, which ends in 1 but is not 1. Polish
    // also bends a phrase to the words it follows: "Nowych ostrzeżeniach" has the ending that
    // "Powiadamiaj mnie o" asks for, so rewording that heading means checking its choices. A
    // message that quotes a label, such as „Uruchamiaj po zalogowaniu”, repeats that label's own
    // row and has to change with it.
    std::string pl;
    // Italian splits numbers in two, so this form serves 0, 2 and 21 alike: "per 21 ore", with
    // "per {n} ora" for 1 held in counted. Where the two do not differ, as in "{n} server, tutto
    // in ordine", the row still spells the text out in both places. Placeholders keep their
    // English names, such as {server} or {time}, in each language, because values are matched to
    // them by name; a translated name inside the braces would get no value.
    std::string it;
    // A row of three strings leaves this at its default, four empty strings. A counted row ends in
    // a nested list, which is positional too: English for 1, Polish for 1, Polish for the few
    // group, Italian for 1. In "for {n} hours", 1 gives "for 1 hour", "na 1 godzinę" and "per 1
    // ora"; 3 gives "na 3 godziny"; 5 goes back to the row's own "na 5 godzin". A form left out of
    // the nested list would compile and be an empty string.
    L10n::Counted counted = {};
};

// Gives the rows in the order they are written, which built() carries over into the key list. The
// vector copies them out of the braces, because the elements of an initializer list are const, so
// each string is made twice. That cost is paid once in a normal run, as built() is the only caller
// and keeps what it makes. Returning by value gives the caller rows of its own, which it may
// empty.
std::vector<Row> rows() {
    // Adjacent literals join into one string, so a text split over several lines needs its space
    // inside one of the pieces, as in "the code it " before "shows."; without it the words run
    // together and the key no longer matches. A forgotten comma joins two columns in the same way:
    // {"Code" "Kod", "Codice"} compiles as the key "CodeKod" with "Codice" for Polish and nothing
    // for Italian. Rows may be added or moved freely as far as lookups go, since those depend on
    // the key and not on the place.
    return {
        {"Everything works", "Wszystko działa", "Tutto funziona"},
        {"Terms of use and licence", "Warunki korzystania i licencja", "Termini d'uso e licenza"},
        // Stands before the "Terms of use and licence" link in the About panel.
        {"Legal:", "Informacje prawne:", "Note legali:"},
        // With the next row and a closing ".", one sentence around a link.
        {"By pairing, you accept the", "Łącząc, akceptujesz", "Associando l'app, accetti i"},
        {"terms of use and licence", "warunki korzystania i licencję",
         "termini d'uso e la licenza"},
        // Counted texts: the row holds the English key, Polish for 0, 5-21, 25-31… and
        // Italian for every number but 1; the forms beside them: English, Polish and
        // Italian for 1, Polish for 2-4, 22-24, 32-34….
        {"{n} servers, all in order",
         "{n} serwerów, wszystko w porządku",
         "{n} server, tutto in ordine",
         {"{n} server, all in order", "{n} serwer, wszystko w porządku",
          "{n} serwery, wszystko w porządku", "{n} server, tutto in ordine"}},
        {"{n} problems",
         "{n} problemów",
         "{n} problemi",
         {"{n} problem", "{n} problem", "{n} problemy", "{n} problema"}},
        {"{server} does not answer", "{server} nie odpowiada", "{server} non risponde"},
        {"{server} answers again", "{server} znowu odpowiada", "{server} risponde di nuovo"},
        {"{server}: bad", "{server}: źle", "{server}: male"},
        {"{server}: warning", "{server}: ostrzeżenie", "{server}: avviso"},
        {"{server}: resolved", "{server}: rozwiązane", "{server}: risolto"},
        {"{n} changes on the fleet",
         "{n} zmian we flocie",
         "{n} cambiamenti nella flotta",
         {"{n} change on the fleet", "{n} zmiana we flocie", "{n} zmiany we flocie",
          "{n} cambiamento nella flotta"}},
        {"Open the panel icon to see them.", "Otwórz ikonę na panelu, żeby je zobaczyć.",
         "Apri l'icona nel pannello per vederli."},
        {"does not answer", "nie odpowiada", "non risponde"},
        {"Open the hub", "Otwórz hub", "Apri l'hub"},
        {"Check now", "Sprawdź teraz", "Controlla ora"},
        {"About Morrowlamp", "O Morrowlamp", "Informazioni su Morrowlamp"},
        {"Check for updates…", "Sprawdź aktualizacje…", "Cerca aggiornamenti…"},
        {"Morrowlamp {version} is available…", "Dostępna jest wersja {version}…",
         "È disponibile la versione {version}…"},
        {"Morrowlamp {version} is available", "Dostępna jest wersja Morrowlamp {version}",
         "È disponibile Morrowlamp {version}"},
        {"You have {version}.", "Masz wersję {version}.", "Hai la versione {version}."},
        {"You have {version}, the newest version.", "Masz wersję {version}, najnowszą.",
         "Hai la versione {version}, la più recente."},
        {"Morrowlamp is up to date", "Morrowlamp jest aktualny", "Morrowlamp è aggiornato"},
        {"Could not check for updates", "Nie udało się sprawdzić aktualizacji",
         "Non sono riuscito a cercare aggiornamenti"},
        {"{site} did not answer: {why}", "{site} nie odpowiedział: {why}",
         "{site} non ha risposto: {why}"},
        {"Download", "Pobierz", "Scarica"},
        {"Later", "Później", "Più tardi"},
        {"Your servers, at a glance on the panel.", "Twoje serwery w jednym spojrzeniu, na panelu.",
         "I tuoi server, a colpo d'occhio nel pannello."},
        {"Open pages in", "Otwieraj strony w", "Apri le pagine in"},
        {"The system's browser", "Przeglądarka systemowa", "Il browser di sistema"},
        {"Notify me of", "Powiadamiaj mnie o", "Avvisami di"},
        {"Servers that stop answering", "Serwerach, które przestają odpowiadać",
         "Server che smettono di rispondere"},
        {"New bad problems", "Nowych poważnych problemach", "Nuovi problemi gravi"},
        {"New warnings", "Nowych ostrzeżeniach", "Nuovi avvisi"},
        {"Resolved problems", "Rozwiązanych problemach", "Problemi risolti"},
        {"What the hub did on its own", "Tym, co hub zrobił sam", "Ciò che l'hub ha fatto da solo"},
        {"{server}: fixed on its own", "{server}: naprawione samo", "{server}: sistemato da solo"},
        {"{server}: a fix on its own failed", "{server}: samodzielna naprawa nie wyszła",
         "{server}: la correzione automatica è fallita"},
        {"{server}: autonomy turned itself off", "{server}: autonomia sama się wyłączyła",
         "{server}: l'autonomia si è spenta da sola"},
        {"{server}: needs you", "{server}: potrzebuje cię", "{server}: ha bisogno di te"},
        {"Open at login", "Uruchamiaj po zalogowaniu", "Apri all'accesso"},
        {"Pair with a hub…", "Połącz z hubem…", "Associa a un hub…"},
        {"Pair with another hub…", "Połącz z innym hubem…", "Associa a un altro hub…"},
        {"Forget this hub", "Zapomnij ten hub", "Dimentica questo hub"},
        {"Quit Morrowlamp", "Zakończ Morrowlamp", "Esci da Morrowlamp"},
        {"Not paired with a hub yet", "Jeszcze nie połączono z hubem",
         "Non ancora associata a un hub"},
        {"The hub does not answer", "Hub nie odpowiada", "L'hub non risponde"},
        {"The hub refused the app: pair it again", "Hub odrzucił aplikację: połącz ją ponownie",
         "L'hub ha rifiutato l'app: associala di nuovo"},
        {"Last read {time}", "Odczyt {time}", "Letto alle {time}"},
        {"and {n} more…",
         "i jeszcze {n}…",
         "e altri {n}…",
         {"and {n} more…", "i jeszcze {n}…", "i jeszcze {n}…", "e ancora {n}…"}},
        {"Pair Morrowlamp with your hub", "Połącz Morrowlamp ze swoim hubem",
         "Associa Morrowlamp al tuo hub"},
        {"On the hub's page: Settings, Your account, Add an app. Type its address and the code it "
         "shows.",
         "Na stronie huba: Ustawienia, Twoje konto, Dodaj aplikację. Wpisz jego adres i kod, który "
         "pokaże.",
         "Nella pagina dell'hub: Impostazioni, Il tuo account, Aggiungi un'app. Scrivi il suo "
         "indirizzo e il codice che mostra."},
        {"The hub's address", "Adres huba", "Indirizzo dell'hub"},
        {"Code", "Kod", "Codice"},
        {"Pair", "Połącz", "Associa"},
        {"Cancel", "Anuluj", "Annulla"},
        {"Pairing…", "Łączenie…", "Associazione…"},
        {"The app only reads the fleet. Plans and changes stay in the browser, with your own "
         "login.",
         "Aplikacja tylko odczytuje flotę. Plany i zmiany zostają w przeglądarce, z twoim własnym "
         "logowaniem.",
         "L'app legge soltanto la flotta. Piani e modifiche restano nel browser, con il tuo "
         "accesso."},
        {"The address starts with https://", "Adres zaczyna się od https://",
         "L'indirizzo inizia con https://"},
        // {hub} is the name the hub gives itself, {address} the address the user typed.
        {"Paired with {hub} at {address} as {user}.",
         "Połączono z {hub} pod adresem {address} jako {user}.",
         "Associata a {hub} all'indirizzo {address} come {user}."},
        // Hubs with a certificate of their own: the trouble line, then the pairing
        // window's trust step.
        {"The hub's certificate has changed: pair again to trust the new one",
         "Certyfikat huba się zmienił: połącz ponownie, żeby zaufać nowemu",
         "Il certificato dell'hub è cambiato: associa di nuovo per fidarti di quello nuovo"},
        {"This hub's certificate is not signed by an authority this computer trusts.",
         "Certyfikat tego huba nie jest podpisany przez urząd, któremu ufa ten komputer.",
         "Il certificato di questo hub non è firmato da un'autorità di cui questo computer si "
         "fida."},
        {"The hub's certificate has changed since you paired, and no authority this computer "
         "trusts has signed the new one.",
         "Certyfikat huba zmienił się od połączenia, a nowego nie podpisał żaden urząd, któremu "
         "ufa ten komputer.",
         "Il certificato dell'hub è cambiato dall'associazione, e nessuna autorità di cui questo "
         "computer si fida ha firmato quello nuovo."},
        {"SHA-256 fingerprint", "Odcisk SHA-256", "Impronta SHA-256"},
        {"Issued to {name}, valid from {from} until {until}.",
         "Wystawiony dla {name}, ważny od {from} do {until}.",
         "Rilasciato a {name}, valido dal {from} al {until}."},
        {"Compare it with the fingerprint the hub shows, or with what openssl x509 -fingerprint "
         "-sha256 prints on the hub's machine. Trust it only if they are the same.",
         "Porównaj go z odciskiem, który pokazuje hub, albo z tym, co wypisuje openssl x509 "
         "-fingerprint -sha256 na maszynie huba. Zaufaj mu tylko, jeśli są takie same.",
         "Confrontala con l'impronta che mostra l'hub, o con quella che stampa openssl x509 "
         "-fingerprint -sha256 sulla macchina dell'hub. Fidati solo se sono uguali."},
        {"Trust and Pair", "Zaufaj i połącz", "Fidati e associa"},
        // The pairing window, when the hub refused without words of its own, or the
        // pairing could not be kept.
        {"The hub refused the code (HTTP {status})", "Hub odrzucił kod (HTTP {status})",
         "L'hub ha rifiutato il codice (HTTP {status})"},
        {"The hub answered with an error page (HTTP {status})",
         "Hub odpowiedział stroną błędu (HTTP {status})",
         "L'hub ha risposto con una pagina di errore (HTTP {status})"},
        {"The hub accepted the code, but the keyring did not keep the token. Start or unlock "
         "your keyring (GNOME Keyring, KeePassXC or KWallet), then pair with a new code from the "
         "hub.",
         "Hub przyjął kod, ale baza kluczy nie zachowała tokenu. Uruchom lub odblokuj bazę kluczy "
         "(GNOME Keyring, KeePassXC lub KWallet), a potem połącz się nowym kodem z huba.",
         "L'hub ha accettato il codice, ma il portachiavi non ha conservato il token. Avvia o "
         "sblocca il portachiavi (GNOME Keyring, KeePassXC o KWallet), poi associa l'app con un "
         "nuovo codice dell'hub."},
        {"The hub accepted the code, but {path} could not be written. Pair with a new code from "
         "the hub once it can be.",
         "Hub przyjął kod, ale nie udało się zapisać {path}. Gdy będzie to możliwe, połącz się "
         "nowym kodem z huba.",
         "L'hub ha accettato il codice, ma non è stato possibile scrivere {path}. Quando sarà "
         "possibile, associa l'app con un nuovo codice dell'hub."},
        // The menu, while the secret store keeps the token from the program.
        {"The keyring is locked: unlock it to watch {hub}",
         "Baza kluczy jest zablokowana: odblokuj ją, żeby obserwować {hub}",
         "Il portachiavi è bloccato: sbloccalo per sorvegliare {hub}"},
        {"The keyring is locked: unlock it before pairing with a hub",
         "Baza kluczy jest zablokowana: odblokuj ją przed połączeniem z hubem",
         "Il portachiavi è bloccato: sbloccalo prima di associare un hub"},
        {"Unlock the keyring…", "Odblokuj bazę kluczy…", "Sblocca il portachiavi…"},
        {"Copy", "Kopiuj", "Copia"},
        // A hub's state after its name, in the headings of the menu and the tooltip when
        // several hubs are paired: "home · all in order".
        {"all in order", "wszystko w porządku", "tutto in ordine"},
        {"cannot be read", "nie da się odczytać", "non si può leggere"},
        {"reading…", "odczytuję…", "lettura in corso…"},
        // Muting a server: the menu's submenu, its choices, the muted lines and the
        // notifications' button. {time} may carry a date before the time of day.
        {"Mute a server", "Wycisz serwer", "Silenzia un server"},
        {"for {n} hours",
         "na {n} godzin",
         "per {n} ore",
         {"for {n} hour", "na {n} godzinę", "na {n} godziny", "per {n} ora"}},
        {"until tomorrow morning", "do jutra rana", "fino a domani mattina"},
        {"until it is fine again", "aż znów będzie dobrze", "finché non torna a posto"},
        {"Mute for {n} hours",
         "Wycisz na {n} godzin",
         "Silenzia per {n} ore",
         {"Mute for {n} hour", "Wycisz na {n} godzinę", "Wycisz na {n} godziny",
          "Silenzia per {n} ora"}},
        {"{server}: muted until {time}", "{server}: wyciszony do {time}",
         "{server}: silenziato fino alle {time}"},
        {"{server}: muted until it is fine again", "{server}: wyciszony, aż znów będzie dobrze",
         "{server}: silenziato finché non torna a posto"},
        // Said to assistive technology of a muted line.
        {"muted; choose to unmute", "wyciszony; wybierz, aby przywrócić",
         "silenziato; sceglilo per riattivarlo"},
        {"{server} is no longer muted", "{server} nie jest już wyciszony",
         "{server} non è più silenziato"},
        // The submenu of the last changes, and its only row while there are none.
        {"Recent changes", "Ostatnie zmiany", "Modifiche recenti"},
        {"No changes yet", "Na razie bez zmian", "Ancora nessuna modifica"},
        // A problem line's severity, said to assistive technology.
        {"warning", "ostrzeżenie", "avviso"},
        {"bad", "błąd", "errore"},
        {"No keyring is running: start one (GNOME Keyring, KeePassXC or KWallet) before pairing "
         "with a hub",
         "Nie działa żadna baza kluczy: uruchom jakąś (GNOME Keyring, KeePassXC lub KWallet) "
         "przed połączeniem z hubem",
         "Nessun portachiavi è attivo: avviane uno (GNOME Keyring, KeePassXC o KWallet) prima di "
         "associare un hub"},
        {"No keyring is running: start one (GNOME Keyring, KeePassXC or KWallet) to watch {hub}",
         "Nie działa żadna baza kluczy: uruchom jakąś (GNOME Keyring, KeePassXC lub KWallet), "
         "żeby obserwować {hub}",
         "Nessun portachiavi è attivo: avviane uno (GNOME Keyring, KeePassXC o KWallet) per "
         "sorvegliare {hub}"},
        // Settings that could not be read at start.
        // The hub's token went from the keyring (removed, or another keyring started in
        // its place) while its address stayed paired.
        {"The keyring no longer holds this hub's token: pair it again",
         "Baza kluczy nie ma już tokenu tego huba: połącz go ponownie",
         "Il portachiavi non contiene più il token di questo hub: associalo di nuovo"},
        // A hub that answered 503 or 429: there, but not answering now.
        {"The hub is busy", "Hub jest zajęty", "L'hub è occupato"},
        // A pairing answer whose token could not go into a request as it is.
        {"The hub answered with a token that cannot be used.",
         "Hub odpowiedział tokenem, którego nie da się użyć.",
         "L'hub ha risposto con un token che non si può usare."},
        {"\"Open at login\" could not be changed: its entry in the autostart folder could "
         "not be written.",
         "Nie udało się zmienić „Uruchamiaj po zalogowaniu”: nie można zapisać wpisu w folderze "
         "autostartu.",
         "Impossibile cambiare «Apri all'accesso»: non si può scrivere la voce nella cartella "
         "di avvio automatico."},
        // A save of the settings that failed; the menu says it until one lands.
        {"Morrowlamp could not save its settings: the disk is full. Changes last until you "
         "quit.",
         "Morrowlamp nie może zapisać ustawień: dysk jest pełny. Zmiany obowiązują do "
         "zamknięcia programu.",
         "Morrowlamp non riesce a salvare le impostazioni: il disco è pieno. Le modifiche "
         "valgono fino alla chiusura."},
        {"Morrowlamp could not save its settings: the disk is read-only. Changes last until "
         "you quit.",
         "Morrowlamp nie może zapisać ustawień: dysk jest tylko do odczytu. Zmiany obowiązują "
         "do zamknięcia programu.",
         "Morrowlamp non riesce a salvare le impostazioni: il disco è di sola lettura. Le "
         "modifiche valgono fino alla chiusura."},
        {"Morrowlamp could not save its settings: {path} cannot be written. Changes last until "
         "you quit.",
         "Morrowlamp nie może zapisać ustawień: nie można zapisać {path}. Zmiany obowiązują do "
         "zamknięcia programu.",
         "Morrowlamp non riesce a salvare le impostazioni: {path} non è scrivibile. Le "
         "modifiche valgono fino alla chiusura."},
        {"Morrowlamp could not save its settings in {path}. Changes last until you quit.",
         "Morrowlamp nie może zapisać ustawień w {path}. Zmiany obowiązują do zamknięcia "
         "programu.",
         "Morrowlamp non riesce a salvare le impostazioni in {path}. Le modifiche valgono fino "
         "alla chiusura."},
        {"The settings in {path} cannot be read: nothing is saved until they can",
         "Nie można odczytać ustawień w {path}: nic nie zostanie zapisane, dopóki nie będzie to "
         "możliwe",
         "Non è possibile leggere le impostazioni in {path}: non verrà salvato nulla finché non "
         "sarà possibile"},
        {"Your settings could not be read and were set aside as {path}. The hub's address was "
         "kept.",
         "Nie udało się odczytać ustawień; odłożono je jako {path}. Adres huba został zachowany.",
         "Non è stato possibile leggere le impostazioni, messe da parte come {path}. L'indirizzo "
         "dell'hub è stato mantenuto."},
        // The network's failures, as the pairing window and the update alert show them.
        {"No answer within {n} seconds.",
         "Brak odpowiedzi w ciągu {n} sekund.",
         "Nessuna risposta entro {n} secondi.",
         {"No answer within {n} second.", "Brak odpowiedzi w ciągu {n} sekundy.",
          "Brak odpowiedzi w ciągu {n} sekund.", "Nessuna risposta entro {n} secondo."}},
        {"The answer is larger than {size} MiB.", "Odpowiedź jest większa niż {size} MiB.",
         "La risposta supera {size} MiB."},
        {"The answer's headers are larger than {size} KiB.",
         "Nagłówki odpowiedzi są większe niż {size} KiB.",
         "Le intestazioni della risposta superano {size} KiB."},
        {"The answer is not HTTP that this program can read.",
         "Odpowiedź nie jest w formacie HTTP, który ta aplikacja potrafi odczytać.",
         "La risposta non è HTTP che questo programma sappia leggere."},
        {"The answer redirects to another address ({address}), which is not followed.",
         "Odpowiedź przekierowuje pod inny adres ({address}), za którym aplikacja nie idzie.",
         "La risposta rimanda a un altro indirizzo ({address}), che non viene seguito."},
        {"The request was cancelled.", "Żądanie zostało anulowane.",
         "La richiesta è stata annullata."},
        {"The connection was refused.", "Połączenie zostało odrzucone.",
         "La connessione è stata rifiutata."},
        {"The connection was closed before the answer was complete.",
         "Połączenie zostało zamknięte przed końcem odpowiedzi.",
         "La connessione è stata chiusa prima della fine della risposta."},
        {"The server's name was not found.", "Nie znaleziono nazwy serwera.",
         "Il nome del server non è stato trovato."},
        {"The secure connection could not be made.",
         "Nie udało się nawiązać bezpiecznego połączenia.",
         "Non è stato possibile stabilire una connessione sicura."},
        {"The network cannot be reached.", "Sieć jest nieosiągalna.",
         "La rete non è raggiungibile."},
        {"The proxy did not pass the request on.", "Serwer pośredniczący nie przekazał żądania.",
         "Il proxy non ha inoltrato la richiesta."},
        {"The connection failed.", "Połączenie się nie powiodło.",
         "La connessione non è riuscita."},
        {"Your settings could not be read and were set aside as {path}.",
         "Nie udało się odczytać ustawień; odłożono je jako {path}.",
         "Non è stato possibile leggere le impostazioni, messe da parte come {path}."},
        {"Morrowlamp needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start it "
         "from a desktop session.",
         "Morrowlamp potrzebuje ekranu: nie ustawiono ani DISPLAY, ani WAYLAND_DISPLAY. "
         "Uruchom go w sesji pulpitu.",
         "Morrowlamp ha bisogno di uno schermo: né DISPLAY né WAYLAND_DISPLAY sono impostati. "
         "Avvialo da una sessione desktop."},
        {"Morrowlamp cannot open windows in this Wayland session: install the qt6-wayland "
         "package, or start Xwayland.",
         "Morrowlamp nie może otwierać okien w tej sesji Wayland: zainstaluj pakiet "
         "qt6-wayland albo uruchom Xwayland.",
         "Morrowlamp non può aprire finestre in questa sessione Wayland: installa il pacchetto "
         "qt6-wayland oppure avvia Xwayland."},
        // "Until tomorrow morning" chosen before its morning: it ends this morning.
        {"until {time}", "do {time}", "fino alle {time}"},
        // The status window.
        {"Close", "Zamknij", "Chiudi"},
        {"Hubs, servers and commands", "Huby, serwery i polecenia", "Hub, server e comandi"},
        {"Morrowlamp keeps watching without a panel icon", "Morrowlamp czuwa bez ikony na panelu",
         "Morrowlamp continua a vegliare senza icona nel pannello"},
        {"No panel on this desktop shows its eye. Open Morrowlamp from your applications to "
         "see the fleet; on GNOME, the AppIndicator extension puts the eye on the top bar.",
         "Żaden panel na tym pulpicie nie pokazuje jego oka. Otwórz Morrowlamp z listy "
         "aplikacji, żeby zobaczyć flotę; w GNOME rozszerzenie AppIndicator umieszcza oko na "
         "górnym panelu.",
         "Nessun pannello di questo desktop mostra il suo occhio. Apri Morrowlamp dalle "
         "applicazioni per vedere la flotta; su GNOME l'estensione AppIndicator mette l'occhio "
         "nel pannello superiore."},
        // No notification service.
        {"Notifications cannot be shown: no notification service is running",
         "Nie można pokazywać powiadomień: nie działa żadna usługa powiadomień",
         "Impossibile mostrare le notifiche: nessun servizio di notifiche è attivo"},
        {"{n} changes could not be shown: no notification service was running",
         "{n} zmian nie mogło zostać pokazanych: nie działała żadna usługa powiadomień",
         "{n} cambiamenti non sono stati mostrati: non era attivo alcun servizio di notifiche",
         {"{n} change could not be shown: no notification service was running",
          "{n} zmiana nie mogła zostać pokazana: nie działała żadna usługa powiadomień",
          "{n} zmiany nie mogły zostać pokazane: nie działała żadna usługa powiadomień",
          "{n} cambiamento non è stato mostrato: non era attivo alcun servizio di notifiche"}},
        {"They are in Recent changes.", "Są w „Ostatnich zmianach”.", "Sono in Modifiche recenti."},
        {"Notify when a change lasts", "Powiadamiaj, gdy zmiana trwa",
         "Notifica quando un cambiamento dura"},
        {"At once", "Od razu", "Subito"},
        {"1 minute", "1 minuta", "1 minuto"},
        {"5 minutes", "5 minut", "5 minuti"},
        {"{server} keeps changing: {n} changes in 10 minutes",
         "{server} ciągle się zmienia: {n} zmian w ciągu 10 minut",
         "{server} continua a cambiare: {n} cambiamenti in 10 minuti",
         {"{server} keeps changing: {n} change in 10 minutes",
          "{server} ciągle się zmienia: {n} zmiana w ciągu 10 minut",
          "{server} ciągle się zmienia: {n} zmiany w ciągu 10 minut",
          "{server} continua a cambiare: {n} cambiamento in 10 minuti"}},
        {"keeps changing", "ciągle się zmienia", "continua a cambiare"},
    };
}

// Keeps the same rows in two shapes, because neither serves both uses: the map finds a text by its
// key but has no order of its own, and the vector keeps the order but would have to be searched
// from end to end. Both are filled in one loop and are const to their users from then on, so they
// cannot drift apart. Each owns its strings, so neither points into the other.
struct Built {
    // The standard hasher takes a std::string, so a search that starts from a std::string_view has
    // to make a string first. The values hold no plain English text: that is the map's own key,
    // and the only English stored beside the translations is the form for 1 in counted. A lookup
    // for English still matters for counted texts, as "{n} problem" can be reached only through
    // the entry for "{n} problems".
    std::unordered_map<std::string, L10n::Translations> table;
    // Entry 0 is "Everything works" and entry 1 "Terms of use and licence", as in the rows above.
    // A row put in the middle shifts the index of those after it, so an index is no lasting name
    // for a text; the key is.
    std::vector<std::string> keys;
};

// Gives the program's one Built, made on the first call. L10n::table() and L10n::keys() both come
// through here, so whichever is called first pays for the map and the list together, and later
// calls only hand back the reference. As the result is const and nothing changes it afterwards,
// threads can read it at the same time without a lock. Being local to the function, it is also
// ready for a static object elsewhere that asks for a text before main, which a namespace-scope
// object might not be.
const Built& built() {
    // A function-local static: built once, safely, whichever thread asks first.
    static const Built once = [] {
        // Should an allocation throw while this is being filled, the static counts as not yet
        // made, and the next call starts again from an empty Built. Callers therefore see the full
        // table or an exception, not a part of the table.
        Built out;
        // The vector that rows() returns lives until the loop ends, so its strings can be taken
        // instead of copied. That needs a non-const reference: with const auto& the std::move
        // calls below would still compile, but would copy.
        for (auto& row : rows()) {
            // This has to come before the emplace, which takes the key away: the other way round,
            // the list would receive strings that have been moved from, with no promise about what
            // they hold. It is a copy because the map needs the same text for its own key.
            out.keys.push_back(row.key);
            // emplace keeps the entry that is already there. If two rows had the same English key,
            // the translations of the second would be dropped without an error, while the line
            // above would list the key twice, so keys() would be longer than table(). Each row
            // therefore needs a key of its own, even where one English text would want two
            // translations in two places. The row is not read again after this, so it may be left
            // with nothing in it.
            out.table.emplace(
                std::move(row.key),
                L10n::Translations{std::move(row.pl), std::move(row.it), std::move(row.counted)});
        }
        // Returned by its name, the local is built in place or moved, so the filled map and list
        // are not copied on their way into the static.
        return out;
    }();
    // The reference is good until static objects are destroyed at exit. These go in the reverse
    // order of their making, so the destructor of another static object can still use the table
    // only if this one was finished before that object was.
    return once;
}

} // namespace

// Hands out the shared map itself, not a copy. Nothing is added after the build, so it does not
// rehash, and a caller may keep a pointer to an entry for as long as the table lives. Because the
// map is const, operator[] does not compile on it: a lookup goes through find, which gives end()
// for an unknown key, and so cannot add an empty entry by accident.
const std::unordered_map<std::string, L10n::Translations>& L10n::table() {
    return built().table;
}

// Looking up each of these in table() visits the rows in written order and finds them all, since
// both were filled from the same pass. A counted text is listed once, under its plural: "{n}
// problems" is here and "{n} problem" is not. "1 minute" and "5 minutes" are two separate keys,
// because their numbers are fixed parts of the text and not a {n}.
const std::vector<std::string>& L10n::keys() {
    return built().keys;
}

} // namespace morrowlamp
