import { useEffect, useState } from "react";
import { listen } from "../shared/services/event";

/** The capsule's frame: shown and hidden by the native side's events. */
export function Overlay() {
  const [mode, setMode] = useState<string | null>(null);

  useEffect(() => {
    const unlistens = [
      listen<string>("show-overlay", (event) => setMode(event.payload)),
      listen<null>("hide-overlay", () => setMode(null)),
    ];
    return () => {
      for (const pending of unlistens) {
        void pending.then((unlisten) => unlisten(), () => undefined);
      }
    };
  }, []);

  return <div className="capsule" data-mode={mode ?? "hidden"} hidden={mode === null} />;
}
