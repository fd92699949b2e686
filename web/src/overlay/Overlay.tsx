import { useEffect, useState } from "react";
import { plainEvents } from "../shared/ipc/events";

/** The capsule's frame: shown and hidden by the native side's events. */
export function Overlay() {
  const [mode, setMode] = useState<string | null>(null);

  useEffect(() => {
    const unlistens = [
      plainEvents.showOverlay.listen((event) => setMode(event.payload)),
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
