<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CommandLine</name>
    <message>
        <source>show this help and exit</source>
        <translation>zeigt diese Hilfe und endet</translation>
    </message>
    <message>
        <source>read the password from FILE (vncpasswd -f); the URL&apos;s wins</source>
        <translation>liest das Passwort aus DATEI (vncpasswd -f); URL geht vor</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>DATEI</translation>
    </message>
    <message>
        <source>allow only these security types, e.g. X509Vnc,VncAuth</source>
        <translation>erlaubt nur diese Sicherheitstypen, z. B. X509Vnc,VncAuth</translation>
    </message>
    <message>
        <source>LIST</source>
        <translation>LISTE</translation>
    </message>
    <message>
        <source>trust the CA certificates in FILE, not the system&apos;s</source>
        <translation>vertraut statt dem System den CA-Zertifikaten in DATEI</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot;</source>
        <translation>unbekannte Option „%1“</translation>
    </message>
    <message>
        <source>option &quot;%1&quot; needs a value</source>
        <translation>Option „%1“ braucht einen Wert</translation>
    </message>
    <message>
        <source>option &quot;%1&quot; takes no value</source>
        <translation>Option „%1“ nimmt keinen Wert</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
    <message>
        <source>invalid quality &quot;%1&quot;: give 1, 2 or 3</source>
        <translation>ungültige Qualität „%1“: geben Sie 1, 2 oder 3 an</translation>
    </message>
    <message>
        <source>cannot use the CA file &quot;%1&quot;: %2</source>
        <translation>die CA-Datei „%1“ ist nicht verwendbar: %2</translation>
    </message>
    <message>
        <source>vnc://[:password@]host[:port] or
vnc://user[:password]@host[:port]; ports below 100 are
display numbers (0 is port 5900). Default: vnc://localhost:0</source>
        <translation>vnc://[:Passwort@]Rechner[:Port] oder
vnc://Benutzer[:Passwort]@Rechner[:Port];
Ports unter 100 sind Bildschirmnummern (0 ist Port 5900).
Vorgabe: vnc://localhost:0</translation>
    </message>
    <message>
        <source>QUALITY</source>
        <translation>QUALITÄT</translation>
    </message>
    <message>
        <source>1 high, 2 medium (default), 3 low</source>
        <translation>1 hoch, 2 mittel (Vorgabe), 3 niedrig</translation>
    </message>
    <message>
        <source>Usage: %1 [OPTIONS] [URL [QUALITY]]
Shows the desktop of a VNC server.
</source>
        <translation>Aufruf: %1 [OPTIONEN] [URL [QUALITÄT]]
Zeigt den Bildschirm eines VNC-Servers.
</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>Argumente:</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>Qt&apos;s own options (such as -platform NAME) may be given too.</source>
        <translation>Auch die Optionen von Qt (etwa -platform NAME) sind möglich.</translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos;.</source>
        <translation>Mehr dazu mit „%1 --help“.</translation>
    </message>
</context>
<context>
    <name>PasswordFile</name>
    <message>
        <source>no such file</source>
        <translation>es gibt sie nicht</translation>
    </message>
    <message>
        <source>it is a directory</source>
        <translation>sie ist ein Verzeichnis</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>sie ist nicht lesbar</translation>
    </message>
    <message>
        <source>cannot use the password file &quot;%1&quot;: %2</source>
        <translation>die Passwortdatei „%1“ ist nicht verwendbar: %2</translation>
    </message>
    <message>
        <source>it is shorter than 8 bytes, so it was not made by vncpasswd</source>
        <translation>sie ist kürzer als 8 Byte, stammt also nicht von vncpasswd</translation>
    </message>
</context>
<context>
    <name>SecurityTypes</name>
    <message>
        <source>unknown security type &quot;%1&quot;; known types: %2</source>
        <translation>unbekannter Sicherheitstyp „%1“; bekannte Typen: %2</translation>
    </message>
    <message>
        <source>no security type given</source>
        <translation>kein Sicherheitstyp angegeben</translation>
    </message>
</context>
<context>
    <name>ServerUrl</name>
    <message>
        <source>invalid server address &quot;%1&quot;: %2</source>
        <translation>ungültige Serveradresse „%1“: %2</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>sie ist leer</translation>
    </message>
    <message>
        <source>the scheme must be vnc://</source>
        <translation>das Schema muss vnc:// sein</translation>
    </message>
    <message>
        <source>no host name</source>
        <translation>kein Rechnername</translation>
    </message>
    <message>
        <source>a server address has no path</source>
        <translation>eine Serveradresse hat keinen Pfad</translation>
    </message>
    <message>
        <source>a server address has no query or fragment</source>
        <translation>eine Serveradresse hat weder Abfrage noch Fragment</translation>
    </message>
    <message>
        <source>not a URL (vnc://[[user][:password]@]host[:port])</source>
        <translation>keine URL (vnc://[[Benutzer][:Passwort]@]Rechner[:Port])</translation>
    </message>
</context>
<context>
    <name>Vemo</name>
    <message>
        <source>Connecting to %1…</source>
        <translation>Verbindung zu %1 wird aufgebaut …</translation>
    </message>
    <message>
        <source>connecting</source>
        <translation>verbinde</translation>
    </message>
    <message>
        <source>Authenticating with %1…</source>
        <translation>Anmeldung bei %1 …</translation>
    </message>
    <message>
        <source>authenticating</source>
        <translation>melde an</translation>
    </message>
    <message>
        <source>Preparing the session with %1…</source>
        <translation>Sitzung mit %1 wird vorbereitet …</translation>
    </message>
    <message>
        <source>preparing</source>
        <translation>bereite vor</translation>
    </message>
    <message>
        <source>Disconnecting from %1…</source>
        <translation>Verbindung zu %1 wird getrennt …</translation>
    </message>
    <message>
        <source>disconnecting</source>
        <translation>trenne</translation>
    </message>
    <message>
        <source>Not connected to %1.</source>
        <translation>Nicht mit %1 verbunden.</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>nicht verbunden</translation>
    </message>
    <message>
        <source>Open Document</source>
        <translation>Dokument öffnen</translation>
    </message>
    <message>
        <source>%1 - vemo</source>
        <translation>%1 – vemo</translation>
    </message>
    <message>
        <source>%1 (%2) - vemo</source>
        <translation>%1 (%2) – vemo</translation>
    </message>
</context>
<context>
    <name>VncClientThread</name>
    <message>
        <source>Server not found.</source>
        <translation>Server nicht gefunden.</translation>
    </message>
    <message>
        <source>VNC authentication failed.</source>
        <translation>VNC-Anmeldung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>VNC authentication failed because of too many authentication tries.</source>
        <translation>VNC-Anmeldung fehlgeschlagen: zu viele Anmeldeversuche.</translation>
    </message>
    <message>
        <source>VNC server closed connection.</source>
        <translation>Der VNC-Server hat die Verbindung beendet.</translation>
    </message>
    <message>
        <source>VNC connection failed.</source>
        <translation>VNC-Verbindung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The remote desktop is too large to show (%1 x %2 pixels).</source>
        <translation>Der entfernte Bildschirm ist zu groß zum Anzeigen (%1 × %2 Pixel).</translation>
    </message>
    <message>
        <source>Not enough memory to show the remote desktop (%1 x %2 pixels).</source>
        <translation>Nicht genug Speicher, um den entfernten Bildschirm anzuzeigen (%1 × %2 Pixel).</translation>
    </message>
    <message>
        <source>The VNC server sent a message this viewer does not understand.</source>
        <translation>Der VNC-Server hat eine Nachricht gesendet, die dieser Betrachter nicht versteht.</translation>
    </message>
    <message>
        <source>The VNC server sent an image that lies outside its screen.</source>
        <translation>Der VNC-Server hat ein Bild gesendet, das außerhalb seines Bildschirms liegt.</translation>
    </message>
    <message>
        <source>The VNC server sent more clipboard text than this viewer accepts (1 MiB).</source>
        <translation>Der VNC-Server hat mehr Text für die Zwischenablage gesendet, als dieser Betrachter annimmt (1 MiB).</translation>
    </message>
</context>
<context>
    <name>VncView</name>
    <message>
        <source>VNC failure</source>
        <translation>VNC-Fehler</translation>
    </message>
</context>
</TS>
