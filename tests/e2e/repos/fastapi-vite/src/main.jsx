import { createInertiaApp } from "@inertiajs/react";
createInertiaApp({});
