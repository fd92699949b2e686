import { useEffect, useState } from "react";
import { syncLanguage } from "../shared/i18n";
import { plainEvents } from "../shared/ipc/events";

/** The capsule's frame: shown and hidden by the native side's events. */
export function Overlay() {
  const [mode, setMode] = useState<string | null>(null);

  useEffect(() => {
    const unlistens = [
      plainEvents.showOverlay.listen((event) => {
        // A language chosen in the main window reaches the capsule at its next show.
        void syncLanguage();
        setMode(event.payload);
      }),
      plainEvents.hideOverlay.listen(() => setMode(null)),
    ];
    return () => {
      for (const pending of unlistens) {
        void pending.then((unlisten) => unlisten(), () => undefined);
      }
    };
  }, []);

  return <div className="capsule" data-mode={mode ?? "hidden"} hidden={mode === null} />;
}
