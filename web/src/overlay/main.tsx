import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../assets/overlay.css";
import "../shared/i18n";
import { Overlay } from "./Overlay";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Overlay />
  </StrictMode>,
);
